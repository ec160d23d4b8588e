import { test } from "node:test";
import assert from "node:assert/strict";
import {
  absoluteMediaUrl, isDirectMedia, isDirectMediaFile, itemFromFile, itemFromUrl, typeFromName,
} from "../../../web/player/media-types";
import { formatTime } from "../../../web/player/format-time";
import { playerErrorText } from "../../../web/player/messages";

test("typeFromName and isDirectMedia", () => {
  const rows: Array<[string, string | undefined, boolean]> = [
    ["movie.swf", "swf", true],
    ["clip.FLV", "flv", true],
    ["a/b/c.f4v?x=1", "f4v", true],
    ["https://cdn.example/live/index.m3u8?token=a.mp4", "hls", true],
    ["VIDEO.MP4?x=1#t=3", "video", true],
    ["trailer.m4v", "video", true],
    ["clip.webm", "video", true],
    ["clip.mov", "video", false],
    ["clip.mkv", "video", false],
    ["clip.avi", "video", false],
    ["clip.wmv", "video", false],
    ["phone.3gp", "video", false],
    ["phone.3g2", "video", false],
    ["page#frag.swf", undefined, false],
    ["noext", undefined, false],
    ["archive.mp4.zip", undefined, false],
    ["", undefined, false],
  ];
  for (const [name, type, direct] of rows) {
    assert.equal(typeFromName(name), type, `type of ${name}`);
    assert.equal(isDirectMedia(name), direct, `direct ${name}`);
  }
});

test("local file names keep # and ?: their whole name gives the type", () => {
  const rows: Array<[string, string, boolean]> = [
    ["game #2.swf", "swf", true],
    ["what?.flv", "flv", true],
    ["Episode #1.mp4", "video", true],
    ["clip.mp4#.avi", "video", false],
    ["a?b.F4V", "f4v", true],
    ["notes #3", "video", false],
  ];
  for (const [name, type, direct] of rows) {
    assert.deepEqual(itemFromFile("blob:vantreo://app/u", name), { title: name, type, url: "blob:vantreo://app/u" }, name);
    assert.equal(isDirectMediaFile(name), direct, `direct ${name}`);
  }
});

test("itemFromUrl takes the name's type, then the address's, then video", () => {
  assert.deepEqual(itemFromUrl("http://h/CLIP.MP4?a=1#b"), { title: "http://h/CLIP.MP4?a=1#b", type: "video", url: "http://h/CLIP.MP4?a=1#b" });
  assert.equal(itemFromUrl("live/index.m3u8").type, "hls");
  assert.equal(itemFromUrl("game.swf?level=2").type, "swf");
  assert.equal(itemFromUrl("http://h/stream").type, "video");
  assert.deepEqual(itemFromUrl("blob:http://h/uuid", "local.flv"), { title: "local.flv", type: "flv", url: "blob:http://h/uuid" });
  assert.equal(itemFromUrl("http://h/x.swf", "named").type, "swf");
});

test("absoluteMediaUrl leaves addresses with a scheme alone", () => {
  for (const url of ["", "blob:http://h/1", "data:video/mp4;base64,AA", "https://h/a.mp4", "rtmp://h/live", "c+d.e-f:x"]) {
    assert.equal(absoluteMediaUrl(url), url);
  }
});

test("formatTime", () => {
  const rows: Array<[number, string]> = [
    [Number.NaN, "0:00"], [-1, "0:00"], [Number.POSITIVE_INFINITY, "0:00"], ["7" as unknown as number, "0:00"],
    [0, "0:00"], [59.9, "0:59"], [65, "1:05"], [600, "10:00"], [3599, "59:59"], [3600, "1:00:00"], [3725, "1:02:05"], [36061, "10:01:01"],
  ];
  for (const [seconds, text] of rows) assert.equal(formatTime(seconds), text, String(seconds));
});

test("playerErrorText", () => {
  const rows: Array<[unknown, string]> = [
    [new Error("Failed to begin SWF load:   could not compile wasm module"), "The player engine failed to load."],
    [new Error("failed to begin swf load: bad header"), "bad header"],
    [new Error("WebAssembly.instantiate(): WASM magic"), "The player engine failed to load."],
    ["plain text", "plain text"],
    [{ message: "from a record" }, "from a record"],
    [undefined, "The player could not open this file."],
    [null, "The player could not open this file."],
    [new Error(""), "The player could not open this file."],
    [new Error("Failed to begin SWF load:"), "The player could not open this file."],
    [404, "404"],
  ];
  for (const [failure, text] of rows) assert.equal(playerErrorText(failure), text, String(failure));
});
