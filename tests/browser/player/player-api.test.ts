// The player object in Chromium: creation and the merge rules, the start item,
// playlist operations, volume and mute, routing of every media type, and two
// opens that overlap.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { usePlayerSetup } from "./fixtures.ts";
import { startHeldServer } from "./held-server.ts";
import { eventLog, openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup(({ dir }) => {
  writeFileSync(join(dir, "native.json"), JSON.stringify({ version: "1.0", playlist: [], settings: { controls: false, mode: "native", skin: "vinyl" } }));
});

const at = (name: string) => new URL(name, setup.media.url).href;

async function fresh(): Promise<Page> {
  return (await openPlayerPage(setup.browser, setup.pages.url)).page;
}

async function make(page: Page, options: Record<string, unknown>): Promise<void> {
  await page.evaluate((o) => window.make(o), options);
}

const rootClasses = (page: Page) => page.evaluate(() => [...document.querySelector(".tovi-player")!.classList]);

test("create and the merge of options and configuration", { timeout: 90000 }, async (t) => {
  const page = await fresh();
  const failure = await page.evaluate(() => {
    try {
      window.playerApi.VoruReduvi.create({ container: "#nowhere" });
      return "created";
    } catch (e) {
      return (e as Error).message;
    }
  });
  assert.equal(failure, "Player container was not found: #nowhere");
  assert.equal(await page.locator(".tovi-player").count(), 0);
  await page.context().close();

  const rows: Array<{ name: string; options: Record<string, unknown>; classes: string[]; absent?: string[]; chrome: boolean }> = [
    { name: "defaults", options: {}, classes: ["skin-modern", "palette-azure", "mode-unified", "is-list-hidden", "is-autohide", "has-center-play", "is-paused"], chrome: true },
    { name: "skin from the configuration", options: { config: { settings: { skin: "vinyl" } } }, classes: ["skin-vinyl"], chrome: true },
    { name: "option skin over configuration", options: { skin: "neon", config: { settings: { skin: "vinyl" } } }, classes: ["skin-neon"], absent: ["skin-vinyl"], chrome: true },
    { name: "native from an object", options: { config: { playlist: [], settings: { controls: false, mode: "native" } } }, classes: ["mode-native"], absent: ["mode-unified"], chrome: false },
    { name: "native from a file", options: { config: "NATIVE" }, classes: ["mode-native", "skin-vinyl"], chrome: false },
    { name: "unknown skin and palette", options: { skin: "glass", palette: "teal" }, classes: ["skin-modern", "palette-azure"], chrome: true },
    { name: "autoHide and centerPlay off", options: { autoHide: false, centerPlay: false }, classes: [], absent: ["is-autohide", "has-center-play"], chrome: true },
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const p = await fresh();
      const options = row.options.config === "NATIVE" ? { ...row.options, config: at("native.json") } : row.options;
      await make(p, options);
      await waitForEvent(p, "ready");
      const classes = await rootClasses(p);
      for (const c of row.classes) assert.ok(classes.includes(c), `${c} in ${classes}`);
      for (const c of row.absent ?? []) assert.ok(!classes.includes(c), `${c} not in ${classes}`);
      assert.equal(await p.locator(".tovi-chrome").count(), row.chrome ? 1 : 0);
      assert.equal(await p.locator(".tovi-playlist").count(), row.chrome ? 1 : 0);
      assert.equal(classes.filter((c) => c.startsWith("skin-")).length, 1);
      assert.equal(classes.filter((c) => c.startsWith("palette-")).length, 1);
      await p.context().close();
    });
  }
});

test("start-up: source, empty playlist, repeat rules, failed configuration", { timeout: 60000 }, async () => {
  const page = await fresh();
  await make(page, { config: { playlist: [], settings: { repeatOne: true, loop: true } }, source: { title: "src", type: "video", url: at(setup.files.mp4b) } });
  await waitForEvent(page, "item-change");
  const started = await page.evaluate(() => ({ title: window.events.find(([n]) => n === "item-change")![1].title, loop: window.player.settings.loop }));
  assert.deepEqual(started, { title: "src", loop: false });
  await page.context().close();

  const idle = await fresh();
  await make(idle, {});
  await waitForEvent(idle, "ready");
  assert.deepEqual(await eventLog(idle), ["ready"]);
  assert.equal(await idle.locator(".tovi-stage > *").count(), 0);
  assert.ok(!(await rootClasses(idle)).includes("is-loading"));
  await idle.context().close();

  const broken = await fresh();
  await make(broken, { config: at("no-such.json") });
  await waitForEvent(broken, "error");
  const shown = await broken.evaluate(() => ({
    message: window.events.find(([n]) => n === "error")![1].message,
    status: document.querySelector(".tovi-status")!.textContent,
    visible: getComputedStyle(document.querySelector(".tovi-status")!).display !== "none",
    loading: document.querySelector(".tovi-player")!.classList.contains("is-loading"),
    playlist: window.player.playlist().length,
  }));
  assert.deepEqual(shown, { message: "Playlist failed to load.", status: "Playlist failed to load.", visible: true, loading: true, playlist: 0 });
  await broken.context().close();
});

test("startIndex is clamped to the playlist", { timeout: 60000 }, async () => {
  for (const [startIndex, title] of [[7, "c"], [-3, "a"], [1, "b"]] as const) {
    const page = await fresh();
    await make(page, { startIndex, config: { playlist: ["a", "b", "c"].map((title) => ({ title, type: "video", url: at(setup.files.mp4b) })) } });
    await waitForEvent(page, "item-change");
    assert.equal(await page.evaluate(() => window.events.find(([n]) => n === "item-change")![1].title), title, `startIndex ${startIndex}`);
    await page.context().close();
  }
});

test("load and append build items from addresses", { timeout: 60000 }, async () => {
  const page = await fresh();
  await make(page, {});
  await waitForEvent(page, "ready");
  const rows = await page.evaluate(() => {
    const out: unknown[] = [];
    for (const address of ["http://127.0.0.1:9/A/CLIP.MP4?x=1#frag", "http://127.0.0.1:9/live.m3u8", "http://127.0.0.1:9/game.swf?level=2", "http://127.0.0.1:9/stream"]) {
      window.player.load(address).catch(() => undefined);
      const [item] = window.player.playlist();
      out.push([item.title, item.type, window.player.playlist().length]);
    }
    return out;
  });
  assert.deepEqual(rows, [
    ["http://127.0.0.1:9/A/CLIP.MP4?x=1#frag", "video", 1],
    ["http://127.0.0.1:9/live.m3u8", "hls", 1],
    ["http://127.0.0.1:9/game.swf?level=2", "swf", 1],
    ["http://127.0.0.1:9/stream", "video", 1],
  ]);
  // A failed load reaches the promise, not the failure path.
  const refused = await page.evaluate(async () => {
    window.events.length = 0;
    const message = await window.player.load("rtmp://h/live").then(() => "loaded", (e: Error) => e.message);
    return { message, events: window.events.map(([n]) => n) };
  });
  assert.deepEqual(refused, { message: "This address cannot be opened. Use an HLS .m3u8 address.", events: [] });
  const appended = await page.evaluate(async (url) => {
    const item = { title: "x", type: "video", url };
    await window.player.append(item);
    await window.player.append(item);
    return window.player.playlist().length;
  }, at(setup.files.mp4b));
  assert.equal(appended, 2);
  await page.context().close();
});

test("volume and mute", { timeout: 30000 }, async () => {
  const page = await fresh();
  await make(page, { volume: 0.5, source: { type: "video", url: at(setup.files.mp4b) } });
  await waitForEvent(page, "ready");
  const read = () => page.evaluate(() => {
    const slider = document.querySelector<HTMLInputElement>(".tovi-volume")!;
    const mute = document.querySelector(".tovi-volume-group .tovi-icon")!;
    const video = document.querySelector("video")!;
    return {
      volume: window.player.volume(), muted: window.player.muted, slider: slider.value, fill: slider.style.getPropertyValue("--p"),
      label: mute.getAttribute("aria-label"), icon: (mute as HTMLElement).dataset.icon, element: [video.volume, video.muted],
    };
  });
  assert.deepEqual(await read(), { volume: 0.5, muted: false, slider: "0.5", fill: "50.00%", label: "Mute", icon: "volume", element: [0.5, false] });
  assert.equal(await page.evaluate(() => window.player.volume(1.7)), 1);
  assert.equal(await page.evaluate(() => window.player.volume(0)), 0);
  assert.deepEqual(await read(), { volume: 0, muted: true, slider: "0", fill: "0.00%", label: "Unmute", icon: "muted", element: [0, true] });
  assert.equal(await page.evaluate(() => window.player.volume(0.4)), 0.4);
  assert.deepEqual(await read(), { volume: 0.4, muted: false, slider: "0.4", fill: "40.00%", label: "Mute", icon: "volume", element: [0.4, false] });
  await page.evaluate(() => window.player.mute());
  assert.deepEqual((await read()).element, [0.4, true]);
  await page.click(".tovi-volume-group .tovi-icon");
  assert.deepEqual(await read(), { volume: 0.4, muted: false, slider: "0.4", fill: "40.00%", label: "Mute", icon: "volume", element: [0.4, false] });
  await page.context().close();
});

test("next, loop, and a play request waiting for an item", { timeout: 60000 }, async () => {
  const page = await fresh();
  const list = ["a", "b", "c"].map((title) => ({ title, type: "video", url: at(setup.files.mp4b) }));
  await make(page, { startIndex: 2, config: { playlist: list } });
  await waitForEvent(page, "item-change");
  await page.evaluate(() => window.player.next());
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.events.filter(([n]) => n === "item-change").length), 1, "next past the end without loop");
  await page.evaluate(() => { window.player.settings.loop = true; window.player.next(); });
  await waitForEvent(page, "item-change", 2);
  assert.equal(await page.evaluate(() => window.player.index), 0);
  await page.context().close();

  const waiting = await fresh();
  await make(waiting, {});
  await waitForEvent(waiting, "ready");
  await waiting.evaluate(() => { window.player.next(); window.player.play(); });
  const held = await waiting.evaluate(() => ({
    status: document.querySelector(".tovi-status")!.textContent,
    loading: document.querySelector(".tovi-player")!.classList.contains("is-loading"),
  }));
  assert.deepEqual(held, { status: "Loading…", loading: true });
  await waiting.evaluate((url) => window.player.append({ type: "video", url }), at(setup.files.mp4b));
  await waitForEvent(waiting, "play");
  assert.deepEqual(await eventLog(waiting), ["ready", "ready", "item-change", "play"]);
  await waiting.context().close();
});

test("routing: RTMP refused, SWF to the runtime, FLV probe verdicts, seek without an engine", { timeout: 60000 }, async () => {
  const page = await fresh();
  await make(page, { shellUrl: at("no-such-shell.swf") });
  await waitForEvent(page, "ready");
  const outcome = (item: Record<string, unknown>) => page.evaluate(async (it) => {
    window.events.length = 0;
    const result = await window.player.load(it).then(() => "loaded", (e: Error) => e.message);
    return { result, events: window.events.filter(([n]) => n !== "time").map(([n, p]) => [n, n === "probe" ? p.reason : n === "needs-transcode" ? p.probe.canPreview : null]),
      stage: [...document.querySelectorAll(".tovi-stage > *")].map((e) => e.tagName.toLowerCase()) };
  }, item);
  const rtmp = "This address cannot be opened. Use an HLS .m3u8 address.";
  assert.deepEqual(await outcome({ type: "rtmp", url: "http://h/live" }), { result: rtmp, events: [], stage: [] });
  assert.deepEqual(await outcome({ type: "video", url: "rtmp://h/live" }), { result: rtmp, events: [], stage: [] });
  assert.deepEqual(await outcome({ type: "swf", url: "/media/demo.swf" }), { result: "loaded", events: [["ready", null], ["item-change", null]], stage: ["brelvin-player"] });
  assert.deepEqual(await outcome({ type: "flv", url: "/media/sample-h263.flv" }),
    { result: "缺少播放外壳，这个 FLV 还不能直接播放。", events: [["probe", "可以试播。"]], stage: [] });
  const screen = await page.evaluate(async () => {
    const api = await import("/assets/flv-probe-Dn3vPFN2.js" as string);
    return URL.createObjectURL(new Blob([api.makeFlvSample(3, 2)]));
  });
  assert.deepEqual(await outcome({ type: "flv", url: screen }),
    { result: "Screen 无法直接播放，需要转码。", events: [["probe", "Screen 无法直接播放，需要转码。"], ["needs-transcode", false]], stage: [] });
  assert.deepEqual(await outcome({ type: "f4v", url: at("missing.f4v") }), { result: "无法读取媒体头部（404）。", events: [], stage: [] });
  // Marked for HTML5, an FLV-typed item skips the probe and plays as video.
  assert.deepEqual(await outcome({ type: "flv", playback: "html5", url: at(setup.files.mp4b) }), { result: "loaded", events: [["ready", null], ["item-change", null]], stage: ["video"] });
  assert.equal(await page.evaluate(() => window.events.find(([n]) => n === "item-change")![1].type), "video");
  await page.evaluate(() => window.player.load({ type: "rtmp", url: "x" }).catch(() => undefined));
  // In one step, so the player's clock cannot add a time report in between.
  const seekEvents = await page.evaluate(() => { window.events.length = 0; window.player.seek(3); return window.events.map(([n, p]) => [n, p.message]); });
  assert.deepEqual(seekEvents, [["error", "Seek is not available."]]);
  assert.equal(await page.evaluate(() => document.querySelector(".tovi-status")!.textContent), "");
  await page.context().close();
});

test("overlapping opens: the later one wins and one engine stays", { timeout: 60000 }, async () => {
  const held = await startHeldServer();
  try {
    for (const slow of [{ type: "video", url: `${held.url}slow.mp4` }, { type: "flv", url: `${held.url}slow.flv` }]) {
      const page = await fresh();
      await make(page, { showPlaylist: true, playlistOpen: true, config: { playlist: [{ title: "slow", ...slow }, { title: "fast", type: "video", url: at(setup.files.mp4b) }] } });
      await page.waitForFunction(() => document.querySelectorAll(".tovi-row").length === 2);
      await page.click(".tovi-row >> nth=1");
      await waitForEvent(page, "item-change");
      // Let the first open finish late, with bytes it could have played.
      const requestsBefore = held.requests();
      assert.ok(requestsBefore >= 1);
      held.release(await page.evaluate(async () => {
        const api = await import("/assets/flv-probe-Dn3vPFN2.js" as string);
        return [...api.makeFlvSample(2, 2)];
      }).then((b) => Uint8Array.from(b)), slow.type === "flv" ? "video/x-flv" : "video/mp4");
      await page.waitForTimeout(500);
      const state = await page.evaluate(() => ({
        engines: document.querySelectorAll(".tovi-stage > *").length,
        current: window.player.playlist()[window.player.index].title,
        rowCurrent: document.querySelector(".tovi-row.is-current .tovi-title-text")!.textContent,
        events: window.events.map(([n]) => n).filter((n) => n !== "time"),
      }));
      assert.deepEqual(state, { engines: 1, current: "fast", rowCurrent: "fast", events: ["ready", "item-change"] }, slow.type);
      await page.context().close();
    }
  } finally {
    await held.stop();
  }
});

test("destroy releases the player", { timeout: 30000 }, async () => {
  const page = await fresh();
  await make(page, { source: { type: "video", url: at(setup.files.mp4b) } });
  await waitForEvent(page, "ready");
  await page.evaluate(() => window.player.destroy());
  assert.deepEqual((await eventLog(page)).slice(-1), ["destroy"]);
  assert.equal(await page.locator(".tovi-player, video").count(), 0);
  await page.keyboard.press("Space");
  assert.deepEqual((await eventLog(page)).slice(-1), ["destroy"]);
  await page.context().close();
});

test("module build: the player's files are found beside assets/", { timeout: 30000 }, async () => {
  const page = await fresh();
  const urls = await page.evaluate(() => [window.playerApi.playerAssetUrl("/runtime/engine.js"), window.playerApi.playerAssetUrl("runtime/")]);
  assert.deepEqual(urls, [new URL("runtime/engine.js", setup.pages.url).href, new URL("runtime/", setup.pages.url).href]);
  await page.context().close();
});

test("page visibility: a paused player stays paused and silent, a playing one plays on", { timeout: 60000 }, async () => {
  const page = await fresh();
  await page.evaluate(() => {
    document.querySelector("#host")!.insertAdjacentHTML("afterend", '<div id="second"></div>');
  });
  await make(page, { width: 320, height: 180, source: { type: "video", url: at(setup.files.mp4a) } });
  await waitForEvent(page, "ready");
  await page.evaluate(() => { (window as unknown as { paused: unknown }).paused = window.player; });
  await make(page, { container: "#second", width: 320, height: 180, autoplay: true, loop: true, source: { type: "video", url: at(setup.files.mp4a) } });
  await waitForEvent(page, "play");
  const flip = (state: "hidden" | "visible") => page.evaluate((s) => {
    Object.defineProperty(document, "visibilityState", { value: s, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, state);
  await flip("hidden");
  // The browser starts the paused player's media behind the page's back.
  await page.evaluate(() => document.querySelector<HTMLVideoElement>("#host video")!.play());
  await flip("visible");
  await page.waitForTimeout(300);
  const state = await page.evaluate(() => {
    const [quiet, loud] = [document.querySelector<HTMLVideoElement>("#host video")!, document.querySelector<HTMLVideoElement>("#second video")!];
    return { quiet: [quiet.paused, quiet.muted, quiet.volume], loud: [loud.paused, loud.muted, loud.volume] };
  });
  assert.deepEqual(state, { quiet: [true, true, 0], loud: [false, false, 0.8] });
  await page.evaluate(() => (window as unknown as { paused: { play(): void } }).paused.play());
  assert.deepEqual(await page.evaluate(() => { const v = document.querySelector<HTMLVideoElement>("#host video")!; return [v.muted, v.volume]; }), [false, 0.8]);
  await page.context().close();
});

test("classic build: page globals and the player class", { timeout: 30000 }, async () => {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url, "classic");
  const globals = await page.evaluate(() => {
    const w = window as unknown as { BrelvinBundle: Record<string, unknown>; VoruReduvi: unknown };
    return { keys: Object.keys(w.BrelvinBundle), same: w.BrelvinBundle.VoruReduvi === w.VoruReduvi, create: typeof (w.VoruReduvi as { create: unknown }).create };
  });
  assert.deepEqual(globals, { keys: ["VoruReduvi"], same: true, create: "function" });
  // One style sheet under two names.
  const sheets = await Promise.all(["vorureduvi.css", "assets/player-BJl-jBHi.css"].map((key) =>
    fetch(new URL(key, setup.pages.url)).then(async (r) => [r.status, Buffer.from(await r.arrayBuffer()).toString("base64")])));
  assert.equal(sheets[0][0], 200);
  assert.deepEqual(sheets[0], sheets[1]);
  await page.context().close();
});
