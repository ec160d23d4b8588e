// What an embedding page's visitor meets: failures that stay visible with a
// retry, texts and control names in the page's language, refused autoplay
// starting muted, and live streams shown as live (with their window when
// they have one).
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { usePlayerSetup } from "./fixtures.ts";
import { eventLog, openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();
const at = (name: string) => new URL(name, setup.media.url).href;

// refuseSound: the page's media refuse to start with sound until the visitor
// has pressed a pointer on it, as a browser's autoplay policy does. (The
// browser's own policy cannot be used: every in-page call of the test counts
// as a user gesture to it.)
async function playerWith(options: Record<string, unknown>, lang = "en", refuseSound = false): Promise<Page> {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate(([o, l, refuse]) => {
    if (refuse) {
      let pressed = false;
      addEventListener("pointerdown", (event) => { pressed ||= event.isTrusted; }, true);
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
        if (this.muted || pressed) return play.call(this);
        return Promise.reject(new DOMException("play() failed because the user didn't interact with the document first.", "NotAllowedError"));
      };
    }
    if (l) document.documentElement.lang = l as string;
    (window as unknown as { make(o: unknown): void }).make(o);
  }, [options, lang, refuseSound] as const);
  return page;
}

const statusLine = (page: Page) => page.evaluate(() => {
  const s = document.querySelector<HTMLElement>(".tovi-status")!;
  const action = s.querySelector<HTMLButtonElement>(".tovi-status-action")!;
  return {
    text: s.textContent, role: s.getAttribute("role"), shown: getComputedStyle(s).display !== "none",
    action: action.hidden ? null : action.getAttribute("aria-label"),
  };
});

test("a failed item stays visible in the page's language, paused or not, and retry tries it again", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, source: { type: "video", url: at("missing.mp4") } });
  await waitForEvent(page, "error", 2);
  // The event keeps the documented text; the line shows the English one.
  const messages = await page.evaluate(() => (window as unknown as { events: [string, { message: string }][] }).events
    .filter(([n]) => n === "error").map(([, p]) => p.message));
  assert.deepEqual(messages, ["视频无法播放。", "视频元数据加载失败。"]);
  assert.deepEqual(await statusLine(page), { text: "The video's metadata failed to load.", role: "alert", shown: true, action: "Retry" });
  assert.equal(await page.evaluate(() => window.player.playing), false);

  // Play and retry both try the item again and come back to the failure.
  await page.evaluate(() => { (window as unknown as { events: unknown[] }).events.length = 0; });
  await page.click(".tovi-status-action");
  await waitForEvent(page, "error", 2);
  assert.deepEqual((await statusLine(page)).text, "The video's metadata failed to load.");
  await page.click(".tovi-bigplay");
  await waitForEvent(page, "error", 4);
  assert.deepEqual(await statusLine(page), { text: "The video's metadata failed to load.", role: "alert", shown: true, action: "Retry" });
  await page.context().close();

  const chinese = await playerWith({ width: 640, height: 360, source: { type: "hls", url: at("hls/missing.m3u8") } }, "zh-CN");
  await waitForEvent(chinese, "error", 1, 25000);
  assert.equal((await statusLine(chinese)).text, "HLS 加载失败。");
  await chinese.context().close();

  const english = await playerWith({ width: 640, height: 360, source: { type: "hls", url: at("hls/missing.m3u8") } });
  await waitForEvent(english, "error", 1, 25000);
  assert.equal((await statusLine(english)).text, "The HLS stream failed to load.");
  await english.context().close();
});

test("autoplay refused with sound starts muted with a hint that one click turns off; without autoplayMuted it stays paused", { timeout: 60000 }, async () => {
  const source = { type: "video", url: at(setup.files.mp4a) };
  const page = await playerWith({ width: 640, height: 360, autoplay: true, source }, "en", true);
  await page.waitForSelector(".tovi-status.is-hint");
  const started = await page.evaluate(() => {
    const video = document.querySelector("video")!;
    return { muted: video.muted, paused: video.paused, playing: window.player.playing, button: document.querySelector(".tovi-chrome .tovi-icon")!.getAttribute("aria-label") };
  });
  assert.deepEqual(started, { muted: true, paused: false, playing: true, button: "Pause" });
  assert.deepEqual(await statusLine(page), { text: "Muted: click to unmute", role: "status", shown: true, action: "Muted: click to unmute" });
  await page.click(".tovi-status");
  const unmuted = await page.evaluate(() => ({
    muted: document.querySelector("video")!.muted, paused: document.querySelector("video")!.paused,
    hint: !document.querySelector<HTMLElement>(".tovi-status")!.hidden,
  }));
  assert.deepEqual(unmuted, { muted: false, paused: false, hint: false });
  await page.context().close();

  const refused = await playerWith({ width: 640, height: 360, autoplay: true, autoplayMuted: false, source }, "en", true);
  await waitForEvent(refused, "pause");
  const state = await refused.evaluate(() => ({
    playing: window.player.playing,
    bigplay: getComputedStyle(document.querySelector(".tovi-bigplay")!).display !== "none",
    status: document.querySelector(".tovi-status")!.textContent,
  }));
  assert.deepEqual(state, { playing: false, bigplay: true, status: "" });
  assert.deepEqual(await eventLog(refused), ["ready", "item-change", "play", "pause"]);
  // One click on the centre button plays.
  await refused.click(".tovi-bigplay");
  await refused.waitForFunction(() => !document.querySelector("video")!.paused);
  await refused.context().close();
});

test("a live HLS stream shows Live and no seek bar", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, autoplay: true, source: { type: "hls", url: at(setup.files.live) } });
  await waitForEvent(page, "play");
  await page.waitForFunction(() => document.querySelector(".tovi-current")!.textContent === "Live");
  const shown = await page.evaluate(() => ({
    time: document.querySelector(".tovi-time")!.textContent,
    seek: getComputedStyle(document.querySelector(".tovi-progress")!).visibility,
  }));
  assert.deepEqual(shown, { time: "Live", seek: "hidden" });
  await page.context().close();
});

test("a live HLS stream with a window shows it on the seek bar, and go live returns to the edge", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, autoplay: true, source: { type: "hls", url: at(setup.files.dvr) } });
  await waitForEvent(page, "play");
  await page.waitForFunction(() => !document.querySelector<HTMLElement>(".tovi-golive")!.hidden);
  const shown = () => page.evaluate(() => {
    const seek = document.querySelector<HTMLInputElement>(".tovi-seek")!;
    const video = document.querySelector("video")!;
    return {
      seekShown: getComputedStyle(document.querySelector(".tovi-progress")!).visibility === "visible" && !seek.disabled,
      span: Number(seek.max) - Number(seek.min), current: video.currentTime, end: video.seekable.end(0),
      time: document.querySelector(".tovi-time")!.textContent, atEdge: document.querySelector(".tovi-golive")!.classList.contains("is-at-edge"),
    };
  });
  const start = await shown();
  assert.ok(start.seekShown, "the window is on a usable seek bar");
  assert.ok(start.span > 25 && start.span <= 31, `the bar spans the 30 s window (${start.span})`);
  assert.ok(start.end - start.current < 6, "playback starts near the live edge");
  assert.deepEqual([start.time, start.atEdge], ["Live", true]);

  // Keyboard seeking moves through the window; the time then says how far behind.
  await page.focus(".tovi-seek");
  await page.keyboard.press("Home");
  await page.waitForFunction(() => document.querySelector("video")!.currentTime < 5);
  await page.waitForFunction(() => /^-0:2\d$/.test(document.querySelector(".tovi-time")!.textContent!));
  assert.equal((await shown()).atEdge, false);

  await page.click(".tovi-golive");
  await page.waitForFunction(() => document.querySelector(".tovi-time")!.textContent === "Live");
  const back = await shown();
  assert.ok(back.end - back.current < 6 && back.atEdge, `back at the edge (${back.current} of ${back.end})`);
  await page.context().close();
});

test("control names follow a Chinese interface", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, showPlaylist: true, showSkin: true, source: { type: "video", url: at(setup.files.mp4a) } }, "zh-CN");
  await waitForEvent(page, "ready");
  await page.click("[aria-haspopup='menu']");
  const names = await page.evaluate(() => {
    const selectors = { bigplay: ".tovi-bigplay", play: ".tovi-chrome .tovi-icon", mute: ".tovi-volume-group .tovi-icon",
      full: ".tovi-cluster:last-child > .tovi-icon:last-child", more: ".tovi-more" };
    return {
      ...Object.fromEntries(Object.entries(selectors).map(([name, selector]) => {
        const node = document.querySelector(selector)!;
        return [name, [node.getAttribute("aria-label"), node.getAttribute("title")]];
      })),
      seek: document.querySelector(".tovi-seek")!.getAttribute("aria-label"), menu: document.querySelector(".tovi-menu")!.getAttribute("aria-label"),
      row: [".tovi-row", ".tovi-title-text", ".tovi-remove"].map((selector) => document.querySelector(selector)!.getAttribute("aria-label")),
      rowTitle: document.querySelector(".tovi-title-text")!.textContent!,
    };
  });
  const title = names.rowTitle;
  assert.ok(title, "the row shows the item's title or address");
  assert.deepEqual(names, {
    bigplay: ["播放", "播放"], play: ["播放", "播放"], mute: ["静音", "静音"], full: ["全屏", "全屏"], more: ["更多控制", "更多控制"],
    seek: "进度", menu: "皮肤", row: ["播放第 1 项", `播放第 1 项：${title}`, `移除第 1 项：${title}`], rowTitle: title,
  });
  await page.keyboard.press("Escape");
  await page.click(".tovi-chrome .tovi-icon");
  await waitForEvent(page, "play");
  assert.equal(await page.getAttribute(".tovi-chrome .tovi-icon", "aria-label"), "暂停");
  await page.context().close();
});

test("keys act on the focused or last-used player only, and Space scrolls the page while no player is in use", { timeout: 60000 }, async () => {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate(([a, b]) => {
    const w = window as unknown as { make(o: unknown): void; player: unknown; first: unknown };
    document.body.insertAdjacentHTML("beforeend", '<div id="second"></div><div style="height:3000px"></div>');
    w.make({ width: 480, height: 270, source: { type: "video", url: a } });
    w.first = w.player;
    w.make({ container: "#second", width: 480, height: 270, controls: false, source: { type: "video", url: b } });
  }, [at(setup.files.mp4a), at(setup.files.mp4b)]);
  await waitForEvent(page, "ready", 2);
  const state = () => page.evaluate(() => {
    const [first, second] = [...document.querySelectorAll("video")];
    return { first: [!first.paused, first.muted, Math.round(first.currentTime * 10) / 10], second: !second.paused, scrolled: scrollY > 0 };
  });
  await page.keyboard.press("Space");
  await page.waitForFunction(() => scrollY > 0, undefined, { timeout: 3000 }).catch(() => undefined);
  assert.deepEqual(await state(), { first: [false, false, 0], second: false, scrolled: true });

  await page.focus("#host .tovi-seek");
  const duration = await page.evaluate(() => document.querySelector("video")!.duration);
  const steps: [string, (s: Awaited<ReturnType<typeof state>>) => unknown, unknown][] = [
    ["k", (s) => [s.first[0], s.second], [true, false]],
    ["k", (s) => s.first[0], false],
    ["5", (s) => s.first[2], Math.round(duration * 5) / 10],
    ["Home", (s) => s.first[2], 0],
    ["ArrowRight", (s) => s.first[2], Math.round(duration * 10) / 10],
    ["ArrowLeft", (s) => s.first[2], 0],
    ["m", (s) => s.first[1], true],
    ["m", (s) => s.first[1], false],
  ];
  for (const [key, pick, expected] of steps) {
    await page.keyboard.press(key);
    await page.waitForTimeout(150);
    assert.deepEqual(pick(await state()), expected, `after ${key}`);
  }
  assert.equal((await state()).second, false, "the other player never moved");

  // The seek slider follows playback while it has the focus.
  await page.keyboard.press("k");
  await page.waitForFunction(() => document.activeElement === document.querySelector(".tovi-seek")
    && Number((document.querySelector(".tovi-seek") as HTMLInputElement).value) > 0.5, undefined, { timeout: 5000 });

  // The native-mode player takes the focus itself and answers Space.
  await page.focus("#second .tovi-player");
  await page.keyboard.press("Space");
  assert.equal((await state()).second, true);
  await page.context().close();
});

test("a 350 px player keeps its essential controls inside its box, takes the item's shape and lays the playlist over the stage", { timeout: 60000 }, async () => {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate((url) => {
    document.querySelector<HTMLElement>("#host")!.style.width = "350px";
    (window as unknown as { make(o: unknown): void }).make({
      autoHide: false, showPlaylist: true, showFile: true, showUrl: true, showRepeatOne: true, showRepeatList: true, showSkin: true,
      source: { type: "video", url },
    });
  }, at(setup.files.mp4a));
  await waitForEvent(page, "ready");
  const boxes = () => page.evaluate(() => {
    const root = document.querySelector(".tovi-player")!;
    const [whole, stage, ...essential] = [".tovi-player", ".tovi-stage", ".tovi-cluster .tovi-icon", ".tovi-time",
      ".tovi-volume-group .tovi-icon", "[aria-label='Full screen']", ".tovi-more"]
      .map((s) => document.querySelector(s)!.getBoundingClientRect())
      .map((r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom, w: r.width, h: r.height }));
    const video = document.querySelector("video")!;
    return {
      root: whole, stage, essential,
      aspect: video.videoWidth / video.videoHeight,
      hidden: [...root.querySelectorAll(".tovi-bar > .tovi-cluster:last-child > :not(:last-child)")].map((e) => getComputedStyle(e).display),
    };
  });
  const shown = await boxes();
  assert.equal(shown.root.w, 350);
  assert.ok(Math.abs(shown.root.h - 350 / shown.aspect) <= 1, `height ${shown.root.h} at aspect ${shown.aspect}`);
  for (const [i, box] of shown.essential.entries()) {
    assert.ok(box.w > 0 && box.l >= shown.root.l && box.r <= shown.root.r && box.t >= shown.root.t && box.b <= shown.root.b,
      `essential control ${i} lies inside the player: ${JSON.stringify(box)}`);
  }
  assert.ok(shown.hidden.every((d) => d === "none"), "the rest waits behind More");
  await page.click(".tovi-more");
  assert.ok((await boxes()).hidden.every((d) => d !== "none"), "More shows the rest");
  assert.equal(await page.getAttribute(".tovi-more", "aria-expanded"), "true");
  await page.click("[aria-label='Playlist']");
  const listed = await boxes();
  assert.deepEqual([listed.stage.w, listed.stage.h], [shown.root.w, shown.root.h], "the playlist lies over the stage");
  await page.context().close();
});

test("accessibility: named controls, a dialog that keeps and returns the focus, a menu with arrow keys, and an axe scan", { timeout: 60000 }, async () => {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate(([a, b]) => {
    document.documentElement.lang = "en";
    (window as unknown as { make(o: unknown): void }).make({
      width: 640, height: 360, playlistOpen: true, showPlaylist: true, showFile: true, showUrl: true, showSkin: true,
      config: { playlist: [{ title: "First", type: "video", url: a }, { title: "Second", type: "video", url: b }] },
    });
  }, [at(setup.files.mp4a), at(setup.files.mp4b)]);
  await waitForEvent(page, "ready");
  await page.addScriptTag({ path: "node_modules/axe-core/axe.min.js" });
  const scan = () => page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(c: unknown, o: unknown): Promise<{ violations: { id: string; impact: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const result = await axe.run(".tovi-player", { resultTypes: ["violations"] });
    return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  const names = await page.evaluate(() => ({
    region: [document.querySelector(".tovi-player")!.getAttribute("role"), document.querySelector(".tovi-player")!.getAttribute("aria-label")],
    rows: [...document.querySelectorAll(".tovi-row button")].map((b) => b.getAttribute("aria-label")),
  }));
  assert.deepEqual(names, {
    region: ["region", "Video player"],
    rows: ["Play item 1: First", "Remove item 1: First", "Play item 2: Second", "Remove item 2: Second"],
  });

  // The skin menu: opened on the current skin, arrows move, Escape returns to its button.
  await page.click("[aria-haspopup='menu']");
  assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.skin), "modern");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.skin), "classic");
  await page.keyboard.press("End");
  assert.equal(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.skin), "vinyl");
  assert.deepEqual(await scan(), [], "with the playlist and the skin menu open");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.activeElement!.getAttribute("aria-haspopup")), "menu");

  // The address dialog: Tab cycles inside it, closing gives the focus back.
  await page.focus(".tovi-chrome [aria-label='URL']");
  await page.keyboard.press("Enter");
  const stops: string[] = [];
  for (let i = 0; i < 4; i++) {
    stops.push(await page.evaluate(() => document.activeElement!.className));
    await page.keyboard.press("Tab");
  }
  assert.deepEqual(stops, ["tovi-url-input", "tovi-button", "tovi-button tovi-primary", "tovi-url-input"]);
  assert.deepEqual(await scan(), [], "with the dialog open");
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.activeElement!.getAttribute("aria-label")), "URL");
  await page.context().close();
});
