import { test } from "node:test";
import assert from "node:assert/strict";
import { canPlayVideoName, convertedName, judgeStreamAddress, needsConversion } from "../../../web/shell/media-entry.ts";
import { afterAdd, afterRemoval, afterRowClick } from "../../../web/shell/media-selection.ts";

test("a converted file keeps its name with .mp4 as the last extension", () => {
  const cases: Array<[string, string]> = [
    ["clip.mkv", "clip.mp4"],
    ["Clip.AVI", "Clip.mp4"],
    ["my.holiday.wmv", "my.holiday.mp4"],
    ["capture", "capture.mp4"],
  ];
  for (const [name, expected] of cases) assert.equal(convertedName(name), expected);
});

test("conversion test: direct names never, container names by the web view's answer", () => {
  const direct = (name: string) => /\.(swf|flv|f4v|mp4|m4v|webm|m3u8)$/.test(name.toLowerCase());
  const playsEverything = () => "maybe";
  const playsNothing = () => "";
  const cases: Array<[string, string, (m: string) => string, boolean]> = [
    ["clip.mkv", "video", playsEverything, true],
    ["clip.avi", "video", playsEverything, true],
    ["clip.wmv", "video", playsEverything, true],
    ["clip.mpg", "video", playsEverything, true],
    ["capture", "video", playsEverything, true],
    ["clip.mov", "video", playsEverything, false],
    ["clip.mov", "video", playsNothing, true],
    ["clip.3gp", "video", playsNothing, true],
    ["clip.3G2", "video", playsEverything, false],
    ["clip.mp4", "video", playsNothing, false],
    ["clip.webm", "video", playsNothing, false],
    ["clip.flv", "flv", playsNothing, false],
    // A local name keeps "#" and "?": its real ending decides.
    ["take #1.mov", "video", playsEverything, false],
  ];
  for (const [name, type, canPlay, expected] of cases) {
    assert.equal(needsConversion(name, type, direct, canPlay), expected, `${name} ${canPlay.name}`);
  }
});

test("the web view is asked for the MIME type of the ending", () => {
  const asked: string[] = [];
  const record = (mime: string) => (asked.push(mime), "");
  for (const name of ["a.webm", "a.MP4", "a.m4v", "a.mov", "a.3gp", "a.3g2", "a.mkv", "b #2.mov"]) canPlayVideoName(name, record);
  assert.deepEqual(asked, ["video/webm", "video/mp4", "video/mp4", "video/quicktime", "video/3gpp", "video/3gpp", "video/quicktime"]);
});

test("stream addresses: RTMP refused in any case, others taken as typed", () => {
  const cases: Array<[string, ReturnType<typeof judgeStreamAddress>]> = [
    ["  https://cdn.example/live.m3u8 ", { kind: "hls", url: "https://cdn.example/live.m3u8" }],
    ["http://example.org/watch", { kind: "hls", url: "http://example.org/watch" }],
    ["RTMP://example.org/live", { kind: "rtmp" }],
    ["  rtmp://example.org/live", { kind: "rtmp" }],
    ["   ", { kind: "empty" }],
  ];
  for (const [typed, expected] of cases) assert.deepEqual(judgeStreamAddress(typed), expected, typed);
});

test("removal: highest first, current kept when still inside, one row selected", () => {
  const cases: Array<[number, number[], number, number[], number[], number]> = [
    // length, selection, current -> remove order, selection, current
    [3, [], 1, [], [1], 1], // nothing selected: nothing removed, the current row selected
    [3, [2], 2, [2], [1], 1], // the last entry: current moves to the new last
    [4, [0], 2, [0], [2], 2], // an entry before the current: same number, next entry
    [2, [0, 1], 1, [1, 0], [], 0], // everything: empty list, nothing selected
    [0, [], 0, [], [], 0],
  ];
  for (const [length, selection, current, order, selAfter, curAfter] of cases) {
    const { removeOrder, position } = afterRemoval(length, { selection: new Set(selection), current });
    assert.deepEqual(removeOrder, order);
    assert.deepEqual([...position.selection], selAfter);
    assert.equal(position.current, curAfter);
  }
});

test("row click toggles the only selected row but always moves the current index", () => {
  const deselect = afterRowClick({ selection: new Set([1]), current: 1 }, 1);
  assert.deepEqual([...deselect.selection], []);
  assert.equal(deselect.current, 1);
  const select = afterRowClick({ selection: new Set([0]), current: 0 }, 2);
  assert.deepEqual([...select.selection], [2]);
  assert.equal(select.current, 2);
  assert.deepEqual([...afterAdd(3).selection], [2]);
  assert.deepEqual([...afterAdd(0).selection], []);
});
