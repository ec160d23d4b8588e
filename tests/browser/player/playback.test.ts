// Real playback in Chromium: local MP4 and WebM files, HLS over loopback,
// the end of an item advancing the playlist, and the loop rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { usePlayerSetup } from "./fixtures.ts";
import { eventLog, openPlayerPage, waitForEvent, type Build } from "./player-page.ts";

const setup = usePlayerSetup();

const at = (name: string) => new URL(name, setup.media.url).href;

async function playerWith(options: Record<string, unknown>, build: Build = "module"): Promise<Page> {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url, build);
  await page.evaluate((o) => (window as unknown as { make(o: unknown): void }).make(o), options);
  return page;
}

// Waits until the shown time has passed `seconds` and returns the last report.
async function timePasses(page: Page, seconds: number): Promise<{ current: number; duration: number }> {
  const handle = await page.waitForFunction((s) => {
    const times = (window as unknown as { events: [string, { current: number; duration: number }][] }).events
      .filter(([n]) => n === "time").map(([, p]) => p);
    const last = times[times.length - 1];
    return last && last.current > s ? last : null;
  }, seconds, { timeout: 20000 });
  return handle.jsonValue() as Promise<{ current: number; duration: number }>;
}

for (const build of ["module", "classic"] as const) {
  test(`${build} build: an MP4 plays and its time moves`, { timeout: 60000 }, async () => {
    const page = await playerWith({ width: 640, height: 360, autoplay: true, source: { title: "A", type: "video", url: at(setup.files.mp4a) } }, build);
    await waitForEvent(page, "play");
    const time = await timePasses(page, 0.5);
    assert.ok(time.duration > 1.5 && time.duration < 2.5, `duration ${time.duration}`);
    assert.deepEqual((await eventLog(page)).slice(0, 3), ["ready", "item-change", "play"]);
    const shown = await page.evaluate(() => ({
      playing: document.querySelector(".tovi-player")!.classList.contains("is-playing"),
      text: document.querySelector(".tovi-time")!.textContent,
      videos: document.querySelectorAll(".tovi-stage > video.tovi-video").length,
    }));
    assert.equal(shown.playing, true);
    assert.match(shown.text ?? "", /^0:0\d \/ 0:02$/);
    assert.equal(shown.videos, 1);
    await page.context().close();
  });
}

test("the end of an MP4 advances to a WebM, whose end ends the playlist", { timeout: 90000 }, async () => {
  const page = await playerWith({
    width: 640, height: 360, autoplay: true,
    config: { playlist: [
      { title: "one", type: "video", url: at(setup.files.mp4b) },
      { title: "two", type: "video", url: at(setup.files.webm) },
    ] },
  });
  await waitForEvent(page, "ended", 2, 30000);
  assert.deepEqual(await eventLog(page), ["ready", "item-change", "play", "ended", "ready", "item-change", "play", "ended"]);
  const state = await page.evaluate(() => {
    const p = (window as unknown as { player: { index: number; playing: boolean; playlistEnded: boolean } }).player;
    return { index: p.index, playing: p.playing, ended: p.playlistEnded, paused: document.querySelector(".tovi-player")!.classList.contains("is-paused") };
  });
  assert.deepEqual(state, { index: 1, playing: false, ended: true, paused: true });
  // Playing after the end starts again from the first item.
  await page.evaluate(() => (window as unknown as { player: { play(): void } }).player.play());
  await waitForEvent(page, "play", 3);
  const items = await page.evaluate(() => (window as unknown as { events: [string, { title: string }][] }).events
    .filter(([n]) => n === "item-change").map(([, p]) => p.title));
  assert.deepEqual(items, ["one", "two", "one"]);
  await page.context().close();
});

test("loop over two items returns to the first; repeat-one loops inside the element", { timeout: 90000 }, async () => {
  const page = await playerWith({
    width: 640, height: 360, autoplay: true, loop: true,
    config: { playlist: [{ title: "one", type: "video", url: at(setup.files.mp4b) }, { title: "two", type: "video", url: at(setup.files.webm) }] },
  });
  await waitForEvent(page, "item-change", 3, 40000);
  const titles = await page.evaluate(() => (window as unknown as { events: [string, { title: string }][] }).events
    .filter(([n]) => n === "item-change").map(([, p]) => p.title));
  assert.deepEqual(titles, ["one", "two", "one"]);
  await page.context().close();

  const single = await playerWith({ width: 640, height: 360, autoplay: true, repeatOne: true, loop: true, source: { type: "video", url: at(setup.files.mp4b) } });
  await waitForEvent(single, "play");
  const flags = await single.evaluate(() => ({
    loop: (window as unknown as { player: { settings: { loop: boolean } } }).player.settings.loop,
    elementLoops: document.querySelector("video")!.loop,
  }));
  assert.deepEqual(flags, { loop: false, elementLoops: true });
  // Past its 1.5 s length the single item wraps inside the element: the shown
  // time drops back while nothing ended.
  await single.waitForFunction(() => {
    const times = (window as unknown as { events: [string, { current: number }][] }).events.filter(([n]) => n === "time").map(([, p]) => p.current);
    return times.some((t, i) => i > 0 && times[i - 1] > 1 && t < 0.6);
  }, undefined, { timeout: 20000 });
  assert.ok(!(await eventLog(single)).includes("ended"));
  await single.context().close();
});

test("HLS: a VOD stream plays with its duration; a live playlist plays", { timeout: 60000 }, async () => {
  const vod = await playerWith({ width: 640, height: 360, autoplay: true, source: { type: "hls", url: at(setup.files.vod) } });
  const time = await timePasses(vod, 0.3);
  assert.ok(time.duration > 3.5 && time.duration < 4.5, `duration ${time.duration}`);
  assert.ok(await vod.evaluate(() => document.querySelector("video")!.src.startsWith("blob:")), "hls.js feeds the element");
  await vod.context().close();

  // Typed as plain video, the .m3u8 address still goes through hls.js.
  const live = await playerWith({ width: 640, height: 360, autoplay: true, source: { type: "video", url: at(setup.files.live) } });
  await timePasses(live, 0.3);
  assert.ok(await live.evaluate(() => document.querySelector("video")!.src.startsWith("blob:")), "hls.js feeds the element");
  await live.context().close();
});

// Serves the live-written WebM as an endless response: most of it at once,
// then nothing more, so the browser can never learn where the stream ends.
async function startEndlessStream(file: string): Promise<{ url: string; stop(): Promise<void> }> {
  const bytes = readFileSync(file);
  const open = new Set<ServerResponse>();
  const server = createServer((_req, res) => {
    open.add(res);
    res.writeHead(200, { "Content-Type": "video/webm", "Access-Control-Allow-Origin": "*" });
    res.write(bytes.subarray(0, Math.floor(bytes.length * 0.7)));
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/live.webm`,
    stop: () => new Promise<void>((done) => {
      for (const res of open) res.destroy();
      server.close(() => done());
    }),
  };
}

test("a stream of infinite duration shows the current time only", { timeout: 30000 }, async () => {
  const stream = await startEndlessStream(join(setup.files.dir, setup.files.liveWebm));
  const page = await playerWith({ width: 640, height: 360, autoplay: true, source: { type: "video", url: stream.url } });
  try {
    const time = await timePasses(page, 0.3);
    assert.equal(time.duration, 0);
    const shown = await page.evaluate(() => ({
      element: document.querySelector("video")!.duration,
      duration: document.querySelector(".tovi-duration")!.textContent,
      current: document.querySelector(".tovi-current")!.textContent,
    }));
    assert.deepEqual(shown, { element: Infinity, duration: "", current: "0:00" });
  } finally {
    await page.context().close();
    await stream.stop();
  }
});

test("a broken address reports the metadata failure through status and event", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, source: { type: "video", url: at("missing.mp4") } });
  await page.waitForFunction(() => (window as unknown as { events: [string, { message: string }][] }).events
    .some(([n, p]) => n === "error" && p.message === "视频元数据加载失败。"));
  const errors = await page.evaluate(() => (window as unknown as { events: [string, { message: string }][] }).events
    .filter(([n]) => n === "error").map(([, p]) => p.message));
  assert.deepEqual(errors, ["视频无法播放。", "视频元数据加载失败。"]);
  const status = await page.evaluate(() => {
    const s = document.querySelector<HTMLElement>(".tovi-status")!;
    return { text: s.textContent, loading: document.querySelector(".tovi-player")!.classList.contains("is-loading") };
  });
  assert.deepEqual(status, { text: "视频元数据加载失败。", loading: false });
  await page.context().close();
});

test("a broken HLS address fails with the HLS text", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, source: { type: "hls", url: at("hls/missing.m3u8") } });
  await page.waitForFunction(() => (window as unknown as { events: [string, { message: string }][] }).events
    .some(([n, p]) => n === "error" && p.message === "HLS 加载失败。"), undefined, { timeout: 25000 });
  await page.context().close();
});
