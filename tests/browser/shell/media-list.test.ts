// The media list: files from the dialog and from drops, conversion of videos
// the web view can't play, FLV notes, stream addresses, selection and removal.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { fixturesDir, launchBrowser, saveScreenshot, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { openShell } from "./shell-page.ts";

let server: RunningServer;
let files: RunningServer;
let browser: Browser;
const media: Record<string, string> = {};

const testPattern = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1"];
const tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050", "-t", "1"];

before(async () => {
  media.avi = await makeMedia("shell/clip.avi", [...testPattern, ...tone, "-c:v", "mpeg4", "-c:a", "pcm_s16le"]);
  media.mkv = await makeMedia("shell/clip.mkv", [...testPattern, "-c:v", "mpeg4", "-an"]);
  media.h263 = await makeMedia("shell/h263.flv", [...testPattern, "-c:v", "flv1", "-an"]);
  media.screen = await makeMedia("shell/screen.flv", [...testPattern, "-c:v", "flashsv", "-an"]);
  media.f4v = await makeMedia("shell/clip.f4v", [...testPattern, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"]);
  // Bytes no demuxer recognises, under a name that must be converted.
  const noiseDir = join(fixturesDir, "shell");
  mkdirSync(noiseDir, { recursive: true });
  media.broken = join(noiseDir, "broken.avi");
  writeFileSync(media.broken, randomBytes(4096));
  media.noise = join(noiseDir, "noise.xyz");
  writeFileSync(media.noise, randomBytes(2048));
  writeFileSync(join(noiseDir, "broken.mp4"), randomBytes(4096));
  server = await startPageServer();
  files = await startFixtureServer(noiseDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await files?.stop();
  await server?.stop();
});

type Row = [string, string, string];
const rowsOf = (page: Page) => page.locator("#media-rows tr").evaluateAll((trs) =>
  trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? "")));
const selectedRows = (page: Page) => page.locator("#media-rows tr").evaluateAll((trs) =>
  trs.flatMap((tr, i) => (tr.classList.contains("is-selected") ? [i] : [])));

async function waitForRows(page: Page, count: number): Promise<Row[]> {
  await page.waitForFunction((n) => document.querySelectorAll("#media-rows tr").length === n, count, { timeout: 120_000 });
  return (await rowsOf(page)) as Row[];
}

// Drops fixture files on the drop zone the way a desktop drop arrives.
async function dropFiles(page: Page, names: string[]): Promise<void> {
  await page.evaluate(async ({ base, names }) => {
    const transfer = new DataTransfer();
    for (const name of names) {
      const bytes = await (await fetch(base + name)).blob();
      transfer.items.add(new File([bytes], name));
    }
    const zone = document.getElementById("drop-zone")!;
    zone.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    zone.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    if (!zone.classList.contains("drag-over")) throw new Error("no drag-over mark while dragging");
    zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    if (zone.classList.contains("drag-over")) throw new Error("drag-over mark left after the drop");
  }, { base: files.url, names });
}

// Records every text the status line shows.
async function recordStatus(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = ((window as any).__statusSeen = []);
    const line = document.getElementById("status-text")!;
    new MutationObserver(() => seen.push(line.textContent ?? "")).observe(line, { childList: true, characterData: true, subtree: true });
  });
  return () => page.evaluate(() => (window as any).__statusSeen as string[]);
}

test("Add Files and a click on the empty list open the multi-file dialog", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  for (const opener of ["#btn-add", "#empty-list"]) {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click(opener)]);
    assert.equal(chooser.isMultiple(), true, opener);
  }
  assert.equal(await page.getAttribute("#files", "accept"),
    ".swf,.flv,.f4v,.mp4,.mov,.m4v,.3gp,.3g2,.mkv,.avi,.wmv,.webm,.m3u8");
  await page.context().close();
});

test("an AVI is converted in the page, noted and played by the preview", async () => {
  const shell = await openShell(browser, server.url, { host: null });
  const { page } = shell;
  const statuses = await recordStatus(page);
  await page.setInputFiles("#files", media.avi);
  assert.equal(await page.inputValue("#files"), "", "the input is emptied at once");
  const rows = await waitForRows(page, 1);
  assert.deepEqual(rows, [["clip.mp4", "video", "Converted to MP4"]]);
  const seen = await statuses();
  assert.equal(seen[0], "Converting clip.avi to MP4.");
  assert.ok(seen.some((s) => /ffmpeg|Stream|frame=|libx264/i.test(s)), "converter log lines reach the status line");
  assert.deepEqual(await selectedRows(page), [0]);
  await page.waitForFunction(() => {
    const video = document.querySelector<HTMLVideoElement>("#preview video");
    return !!video && video.currentTime > 0.2 && video.videoWidth === 160;
  }, null, { timeout: 30_000 });
  await saveScreenshot(page, "shell-converted-avi");
  // While the preview plays, a language switch leaves the status line's message as it was.
  await page.evaluate(() => { document.getElementById("status-text")!.textContent = "Converting clip.avi to MP4."; });
  await page.evaluate(() => document.getElementById("lang-zh")!.click());
  assert.equal(await page.textContent("#status-text"), "Converting clip.avi to MP4.");
  assert.equal((await rowsOf(page))[0][2], "Converted to MP4");
  assert.deepEqual(shell.consoleErrors, []);
  await page.context().close();
});

test("dropped files: mkv converted, FLV and F4V notes, undecodable and unlisted files keep the failure", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  let coreDownloads = 0;
  page.on("request", (req) => { if (req.url().endsWith("/ffmpeg-core.wasm")) coreDownloads += 1; });
  await dropFiles(page, [basename(media.mkv), basename(media.h263), basename(media.screen), basename(media.f4v)]);
  const rows = await waitForRows(page, 4);
  assert.deepEqual(rows, [
    ["clip.mp4", "video", "Converted to MP4"],
    ["h263.flv", "flv", "The shell can try this file."],
    ["screen.flv", "flv", "Ready to preview"],
    ["clip.f4v", "f4v", "The shell can try this file."],
  ]);
  assert.deepEqual(await selectedRows(page), [3]);
  await dropFiles(page, ["broken.avi", "noise.xyz"]);
  const more = await waitForRows(page, 6);
  const failed = "FFmpeg 转码失败。当前核心可能没有 libx264。";
  assert.deepEqual(more.slice(4), [["broken.avi", "video", failed], ["noise.xyz", "video", failed]]);
  assert.equal(coreDownloads, 1, "the converter core is downloaded once per page");
  // Notes keep the language they were made in.
  await page.evaluate(() => document.getElementById("lang-zh")!.click());
  assert.equal((await rowsOf(page))[2][2], "Ready to preview");
  await page.context().close();
});

test("an unreachable core fails the conversion with the fetch error; the next one downloads again", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  let refused = false;
  await page.route("**/ffmpeg-core/ffmpeg-core.js", (route) => {
    if (refused) return route.continue();
    refused = true;
    return route.abort("internetdisconnected");
  });
  await dropFiles(page, [basename(media.mkv)]);
  const [first] = await waitForRows(page, 1);
  assert.deepEqual(first, ["clip.mkv", "video", "Failed to fetch"]);
  await dropFiles(page, [basename(media.mkv)]);
  const rows = await waitForRows(page, 2);
  assert.deepEqual(rows[1], ["clip.mp4", "video", "Converted to MP4"]);
  await page.context().close();
});

test("two adds started together both convert, one after the other", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  let coreDownloads = 0;
  page.on("request", (req) => { if (req.url().endsWith("/ffmpeg-core.wasm")) coreDownloads += 1; });
  await Promise.all([dropFiles(page, [basename(media.mkv)]), dropFiles(page, [basename(media.avi)])]);
  const rows = await waitForRows(page, 2);
  assert.deepEqual(rows.map((r) => r.join(" ")).sort(), ["clip.mp4 video Converted to MP4", "clip.mp4 video Converted to MP4"]);
  // The second request waited for the first instead of making a converter of its own.
  assert.equal(coreDownloads, 1);
  await page.context().close();
});

test("a file that can't be read costs only itself: the others are added and the status line names it", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  const statuses = await recordStatus(page);
  const dir = mkdtempSync(join(tmpdir(), "vantreo-unreadable-"));
  try {
    const gone = join(dir, "gone.swf");
    const after = join(dir, "after.flv");
    writeFileSync(gone, Buffer.from("FWS\x0a\x10\x00\x00\x00", "latin1"));
    writeFileSync(after, Buffer.from("FLV\x01\x01\x00\x00\x00\x09", "latin1"));
    // The mkv converts first; the SWF is read only after that, when it is gone.
    await page.setInputFiles("#files", [media.mkv, gone, after]);
    rmSync(gone);
    assert.deepEqual(await waitForRows(page, 2), [
      ["clip.mp4", "video", "Converted to MP4"],
      ["after.flv", "flv", "The shell can try this file."],
    ]);
    assert.deepEqual(await selectedRows(page), [1]);
    await page.waitForFunction(() => /^gone\.swf can't be read and was not added: ./.test(
      document.getElementById("status-text")!.textContent ?? ""));
    assert.ok((await statuses()).some((text) => text.startsWith("gone.swf can't be read")));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await page.context().close();
});

test("a drop names the files the host left out, in the page's language", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  await page.evaluate(() => document.getElementById("lang-zh")!.click());
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.setData("application/x-vantreo-skipped", JSON.stringify([
      { name: "secret.swf", reason: "unreadable", error: "Permission denied (os error 13)" },
      { name: "clips", reason: "folder" },
      { name: "pipe", reason: "notFile" },
    ]));
    document.getElementById("drop-zone")!.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => document.getElementById("status-text")!.textContent !== "");
  assert.equal(await page.textContent("#status-text"),
    "无法读取 secret.swf，未添加：Permission denied (os error 13) clips 是文件夹，未添加。 pipe 不是普通文件，未添加。");
  assert.equal(await page.locator("#media-rows tr").count(), 0, "nothing joins the list");
  await page.context().close();
});

test("stream addresses: RTMP refused in capitals, any other address added as Live", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  await page.click("#page-url");
  await page.fill("#url-input", "  RTMP://media.example/live/stream ");
  await page.click("#btn-add-url");
  assert.equal(await page.textContent("#url-message"), "RTMP cannot be played directly. Use an HLS .m3u8 address.");
  assert.equal(await page.locator("#modal-url").isVisible(), true);
  assert.equal(await page.locator("#media-rows tr").count(), 0);
  await page.fill("#url-input", "   ");
  await page.click("#btn-add-url");
  assert.equal(await page.locator("#modal-url").isVisible(), true);
  await page.fill("#url-input", " http://127.0.0.1:9/watch?id=3 ");
  await page.click("#btn-add-url");
  assert.deepEqual(await waitForRows(page, 1), [["Live", "hls", "HLS"]]);
  assert.equal(await page.locator("#modal-url").isVisible(), false);
  await page.click("#page-url");
  assert.equal(await page.inputValue("#url-input"), "");
  assert.equal(await page.textContent("#url-message"), "RTMP cannot be played directly. Use an HLS .m3u8 address.", "the message stays");
  assert.equal(await page.locator("#empty-list").isVisible(), false);
  await page.context().close();
});

test("Enter in the address field adds the address as the Add button does", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  await page.click("#page-url");
  await page.fill("#url-input", "rtmp://media.example/live");
  await page.press("#url-input", "Enter");
  assert.equal(await page.textContent("#url-message"), "RTMP cannot be played directly. Use an HLS .m3u8 address.");
  await page.fill("#url-input", "http://127.0.0.1:9/live.m3u8");
  await page.press("#url-input", "Enter");
  assert.deepEqual(await waitForRows(page, 1), [["Live", "hls", "HLS"]]);
  assert.equal(await page.locator("#modal-url").isVisible(), false);
  await page.context().close();
});

test("a preview that fails says so in the status line", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  await dropFiles(page, ["broken.mp4"]);
  await waitForRows(page, 1);
  await page.waitForFunction(() => document.getElementById("status-text")!.textContent !== "", null, { timeout: 30_000 });
  assert.equal(await page.textContent("#status-text"), await page.textContent("#preview .tovi-status-text"));
  await page.context().close();
});

test("selection, removal and clearing follow the current index", async () => {
  const { page } = await openShell(browser, server.url, { host: null });
  const names = ["a.flv", "b.flv", "c.flv", "a.flv"];
  await page.evaluate(async (names) => {
    const transfer = new DataTransfer();
    for (const name of names) transfer.items.add(new File([new Uint8Array([0x46, 0x4c, 0x56, 1, 1, 0, 0, 0, 9])], name));
    document.getElementById("drop-zone")!.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, names);
  const rows = await waitForRows(page, 4);
  assert.deepEqual(rows.map((r) => r[0]), names, "files of the same name are all listed");
  const row = (i: number) => page.locator("#media-rows tr").nth(i);
  await row(3).click(); // the only selected row: deselected, still current
  assert.deepEqual(await selectedRows(page), []);
  await page.click("#btn-remove"); // nothing selected: nothing removed, current selected
  assert.equal((await rowsOf(page)).length, 4);
  assert.deepEqual(await selectedRows(page), [3]);
  await page.click("#btn-remove"); // the last entry: current moves to the new last
  assert.deepEqual((await rowsOf(page)).map((r) => r[0]), ["a.flv", "b.flv", "c.flv"]);
  assert.deepEqual(await selectedRows(page), [2]);
  await row(1).click();
  assert.deepEqual(await selectedRows(page), [1]);
  await page.click("#btn-remove"); // current stays 1, which now names c.flv
  assert.deepEqual((await rowsOf(page)).map((r) => r[0]), ["a.flv", "c.flv"]);
  assert.deepEqual(await selectedRows(page), [1]);
  await page.click("#btn-clear");
  assert.equal(await page.locator("#media-rows tr").count(), 0);
  assert.equal(await page.locator("#empty-list").isVisible(), true);
  await page.context().close();
});
