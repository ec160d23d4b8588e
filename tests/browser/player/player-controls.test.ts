// The player's controls in Chromium: the element tree, sizing, the Space key,
// playlist edits, the open dialog and file picker, repeat buttons, skins,
// palettes and accent, auto-hide, and text from outside staying text.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { usePlayerSetup } from "./fixtures.ts";
import { eventLog, openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

const at = (name: string) => new URL(name, setup.media.url).href;
const items = (titles: string[], file = "b.mp4") => titles.map((title) => ({ title, type: "video", url: at(file) }));
const everything = { showPlaylist: true, showFile: true, showUrl: true, showRepeatOne: true, showRepeatList: true, showSkin: true };

async function playerWith(options: Record<string, unknown>, settled = "ready"): Promise<Page> {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate((o) => window.make(o), options);
  await waitForEvent(page, settled);
  return page;
}

test("element tree, labels and the skin menu", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, ...everything, watermark: { text: "brand" }, config: { playlist: items(["a", "b"]) } });
  const tree = await page.evaluate(() => {
    const root = document.querySelector(".tovi-player")!;
    return {
      children: [...root.children].map((c) => `${c.tagName.toLowerCase()}.${c.classList[0] ?? (c as HTMLInputElement).type}`),
      left: [...root.querySelectorAll(".tovi-bar > .tovi-cluster:first-child > *")].map((c) => c.getAttribute("aria-label") ?? c.className),
      right: [...root.querySelectorAll(".tovi-bar > .tovi-cluster:last-child > *")].map((c) => c.getAttribute("aria-label") ?? c.firstElementChild?.getAttribute("aria-label")),
      icons: [...root.querySelectorAll(".tovi-icon")].every((b) => (b as HTMLButtonElement).type === "button" && b.querySelector("svg[viewBox='0 0 24 24']") !== null),
      seek: [document.querySelector(".tovi-seek")!.getAttribute("aria-label"), (document.querySelector(".tovi-seek") as HTMLInputElement).step],
      volume: [(document.querySelector(".tovi-volume") as HTMLInputElement).max, (document.querySelector(".tovi-volume") as HTMLInputElement).step],
      picker: [(root.querySelector("input[type=file]") as HTMLInputElement).multiple, (root.querySelector("input[type=file]") as HTMLInputElement).accept],
      bigplay: [root.querySelector(".tovi-bigplay")!.getAttribute("aria-label"), root.querySelector(".tovi-pause-veil")!.getAttribute("aria-label")],
      head: [...root.querySelectorAll(".tovi-playlist-tools > button")].map((b) => b.getAttribute("aria-label")),
      rows: [...root.querySelectorAll(".tovi-row")].map((r) => [r.getAttribute("aria-label"), r.classList.contains("is-current")]),
      dialog: [root.querySelector(".tovi-dialog-card")!.getAttribute("role"), root.querySelector(".tovi-url-input")!.getAttribute("placeholder")],
    };
  });
  assert.deepEqual(tree.children, ["div.tovi-stage", "div.tovi-ad", "div.tovi-status", "button.tovi-pause-veil", "button.tovi-bigplay",
    "div.tovi-chrome", "input.file", "div.tovi-dialog", "aside.tovi-playlist", "div.tovi-brand"]);
  assert.deepEqual(tree.left, ["Play", "Next", "tovi-volume-group", "tovi-time"]);
  assert.deepEqual(tree.right, ["Repeat one", "Repeat playlist", "File", "URL", "Playlist", "Modern", "Full screen"]);
  assert.equal(tree.icons, true);
  assert.deepEqual(tree.seek, ["Seek", "0.1"]);
  assert.deepEqual(tree.volume, ["1", "0.05"]);
  assert.deepEqual(tree.picker, [true, ".swf,.flv,.f4v,.mp4,.webm,.mov,.m4v,.m3u8,application/x-shockwave-flash,video/x-flv,video/mp4,video/webm,application/vnd.apple.mpegurl"]);
  assert.deepEqual(tree.bigplay, ["Play", "Play"]);
  assert.deepEqual(tree.head, ["File", "URL", "Hide playlist"]);
  assert.deepEqual(tree.rows, [["Play item 1", true], ["Play item 2", false]]);
  assert.deepEqual(tree.dialog, ["dialog", "SWF, MP4, WebM, MOV, M4V, FLV, F4V, M3U8"]);

  await page.click(".tovi-pop > .tovi-icon");
  const menu = await page.evaluate(() => [...document.querySelectorAll(".tovi-menu-item")].map((b) => [(b as HTMLElement).dataset.skin, b.textContent, b.classList.contains("is-current")]));
  assert.deepEqual(menu.map(([s]) => s), ["modern", "minimal", "classic", "studio", "cinema", "soft", "frame", "neon", "luxe", "arc", "pro", "vinyl"]);
  assert.deepEqual(menu[0], ["modern", "Modern", true]);
  await page.click(".tovi-menu-item[data-skin='luxe']");
  const after = await page.evaluate(() => ({
    skin: [...document.querySelector(".tovi-player")!.classList].filter((c) => c.startsWith("skin-")),
    label: document.querySelector(".tovi-pop > .tovi-icon")!.getAttribute("aria-label"),
    menuHidden: (document.querySelector(".tovi-menu") as HTMLElement).hidden,
  }));
  assert.deepEqual(after, { skin: ["skin-luxe"], label: "Luxe", menuHidden: true });
  // An outside press closes an open menu; Escape too.
  await page.click(".tovi-pop > .tovi-icon");
  await page.mouse.click(5, 5);
  assert.equal(await page.evaluate(() => (document.querySelector(".tovi-menu") as HTMLElement).hidden), true);
  await page.context().close();
});

test("visibility flags: only true shows a button", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, showFile: "yes", playlistOpen: true, config: { playlist: items(["only"]) } });
  const shown = await page.evaluate(() => [...document.querySelectorAll(".tovi-chrome button, .tovi-playlist-tools button")]
    .filter((b) => (b as HTMLElement).offsetParent !== null).map((b) => b.getAttribute("aria-label")));
  assert.deepEqual(shown, ["Play", "Mute", "Full screen"]);
  assert.ok((await page.evaluate(() => [...document.querySelector(".tovi-player")!.classList])).includes("is-list-hidden"));
  await page.context().close();
});

test("sizing", { timeout: 60000 }, async () => {
  const rows: Array<[Record<string, unknown>, number, number]> = [
    [{ width: 640, height: 360, showPlaylist: true, playlistOpen: true }, 888, 360],
    [{ width: 640, height: 360, showPlaylist: true }, 640, 360],
    [{ width: 640, height: 360, showPlaylist: true, playlistOpen: true, mode: "native" }, 640, 360],
    [{ width: 500 }, 500, 360],
    [{ width: 400, height: 100 }, 400, 180],
    [{}, 700, 300],
  ];
  for (const [options, width, height] of rows) {
    const { page } = await openPlayerPage(setup.browser, setup.pages.url);
    await page.evaluate(() => { const host = document.querySelector<HTMLElement>("#host")!; host.style.width = "700px"; host.style.height = "300px"; });
    await page.evaluate((o) => window.make(o), options);
    await waitForEvent(page, "ready");
    const box = await page.locator(".tovi-player").boundingBox();
    assert.deepEqual([box?.width, box?.height], [width, height], JSON.stringify(options));
    if (options.playlistOpen && options.mode !== "native") {
      await page.click(".tovi-playlist-tools [aria-label='Hide playlist']");
      assert.equal((await page.locator(".tovi-player").boundingBox())?.width, 640);
      const stage = await page.locator(".tovi-stage").boundingBox();
      assert.equal(stage?.width, 640);
      await page.click(".tovi-chrome [aria-label='Playlist']");
      assert.equal((await page.locator(".tovi-stage").boundingBox())?.width, 640, "the stage keeps its width beside the panel");
      assert.equal(await page.locator(".tovi-chrome [aria-label='Playlist']").getAttribute("aria-pressed"), "true");
    }
    await page.context().close();
  }
});

test("the Space key", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, ...everything, source: { type: "video", url: at(setup.files.mp4b) } });
  const playing = () => page.evaluate(() => window.player.playing as boolean);
  await page.locator(".tovi-pause-veil").click({ position: { x: 30, y: 30 } });
  assert.equal(await playing(), true, "a click on the veil plays");
  await page.locator(".tovi-stage").click();
  assert.equal(await playing(), false, "a click on the picture toggles");
  await page.locator(".tovi-bigplay").click();
  assert.equal(await playing(), true);
  await page.evaluate(() => (document.activeElement as HTMLElement).blur());
  await page.keyboard.press("Space");
  assert.equal(await playing(), false, "Space on the page toggles");
  await page.keyboard.press("Space");
  assert.equal(await playing(), true);
  await page.keyboard.press("Control+Space");
  assert.equal(await playing(), true, "with Ctrl the key is left alone");
  // In a text field Space types.
  await page.focus("#outside");
  await page.keyboard.type("a b");
  assert.equal(await page.inputValue("#outside"), "a b");
  assert.equal(await playing(), true);
  // On a control bar button Space presses that button instead.
  await page.focus(".tovi-chrome [aria-label='Repeat playlist']");
  await page.keyboard.press("Space");
  assert.deepEqual(await page.evaluate(() => [window.player.playing, window.player.settings.loop]), [true, true]);
  // In the address dialog Space types too.
  await page.click(".tovi-chrome [aria-label='URL']");
  await page.keyboard.type("my clip");
  assert.equal(await page.inputValue(".tovi-url-input"), "my clip");
  await page.keyboard.press("Escape");
  assert.equal(await page.inputValue(".tovi-url-input"), "");
  assert.equal(await page.evaluate(() => (document.querySelector(".tovi-dialog") as HTMLElement).hidden), true);
  await page.context().close();
});

test("clicks on the controls do not toggle; native mode toggles on the picture and has no time", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, autoHide: false, source: { type: "video", url: at(setup.files.mp4b) } });
  await page.click(".tovi-time");
  await page.click(".tovi-status", { force: true }).catch(() => undefined);
  assert.equal(await page.evaluate(() => window.player.playing), false);
  await page.click(".tovi-bigplay");
  assert.equal(await page.evaluate(() => window.player.playing), true);
  await page.context().close();

  const native = await playerWith({ width: 640, height: 360, controls: false, source: { type: "video", url: at(setup.files.mp4b) } });
  await native.click(".tovi-bigplay");
  await native.waitForTimeout(600);
  await native.locator(".tovi-stage").click();
  const state = await native.evaluate(() => ({ playing: window.player.playing, times: window.events.filter(([n]) => n === "time").length }));
  assert.deepEqual(state, { playing: false, times: 0 });
  assert.deepEqual(await eventLog(native), ["ready", "item-change", "play", "pause"]);
  await native.context().close();
});

test("removing playlist items", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, showPlaylist: true, playlistOpen: true, autoplay: true, startIndex: 2, config: { playlist: items(["a", "b", "c", "d"]) } });
  await waitForEvent(page, "play");
  const current = () => page.evaluate(() => [window.player.index, window.player.playlist()[window.player.index]?.title, document.querySelector(".tovi-row.is-current .tovi-index")?.textContent]);
  // The current third of four: the new third opens.
  await page.click(".tovi-row >> nth=2 >> .tovi-remove");
  await waitForEvent(page, "item-change", 2);
  assert.deepEqual(await current(), [2, "d", "3"]);
  // The first while the third plays: the same item plays on, now second.
  await waitForEvent(page, "play", 2);
  await page.click(".tovi-row >> nth=0 >> .tovi-remove");
  assert.deepEqual(await current(), [1, "d", "2"]);
  assert.equal(await page.evaluate(() => window.events.filter(([n]) => n === "item-change").length), 2);
  assert.equal(await page.evaluate(() => window.player.playing), true);
  // Positions outside the list do nothing; emptying the list stops everything.
  await page.evaluate(() => { window.player.removeItem(9); window.player.removeItem(-1); });
  assert.equal(await page.locator(".tovi-row").count(), 2);
  await page.evaluate(() => { window.player.removeItem(1); window.player.removeItem(0); });
  const empty = await page.evaluate(() => ({ rows: document.querySelectorAll(".tovi-row").length, engines: document.querySelectorAll(".tovi-stage > *").length,
    playing: window.player.playing, index: window.player.index, time: document.querySelector(".tovi-time")!.textContent }));
  assert.deepEqual(empty, { rows: 0, engines: 0, playing: false, index: 0, time: "0:00" });
  await page.context().close();
});

test("picked files and typed addresses join the playlist", { timeout: 60000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, showPlaylist: true, showFile: true, showUrl: true, playlistOpen: true });
  const input = page.locator(".tovi-player input[type=file]");
  await input.setInputFiles(`${setup.files.dir}/b.mp4`);
  await waitForEvent(page, "item-change");
  await input.setInputFiles(`${setup.files.dir}/b.mp4`);
  await waitForEvent(page, "item-change", 2);
  // A local name keeps "#": this is an SWF, not a video.
  await input.setInputFiles({ name: "movie #2.swf", mimeType: "application/x-shockwave-flash", buffer: Buffer.from("FWS\x0a\x00\x00\x00\x00") });
  await waitForEvent(page, "error");
  const list = await page.evaluate(() => window.player.playlist().map((i: { title: string; type: string; url: string; data?: Uint8Array }) =>
    [i.title, i.type, i.url.startsWith("blob:") ? "blob" : i.url, i.data ? i.data.length : 0]));
  assert.deepEqual(list, [["b.mp4", "video", "blob", 0], ["b.mp4", "video", "blob", 0], ["movie #2.swf", "swf", "movie #2.swf", 8]]);
  // Removing a picked file revokes its address.
  const blob = await page.evaluate(() => window.player.playlist()[0].url as string);
  await page.evaluate(() => window.player.removeItem(0));
  assert.equal(await page.evaluate((u) => fetch(u).then(() => "readable", () => "revoked"), blob), "revoked");

  await page.click(".tovi-playlist-tools [aria-label='URL']");
  assert.equal(await page.evaluate(() => document.activeElement?.className), "tovi-url-input");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => (document.querySelector(".tovi-dialog") as HTMLElement).hidden), false, "an empty address does nothing");
  await page.fill(".tovi-url-input", `  ${at(setup.files.mp4b)}?v=2  `);
  await page.keyboard.press("Enter");
  await waitForEvent(page, "item-change", 3);
  const last = await page.evaluate(() => window.player.playlist().at(-1));
  assert.deepEqual([last.title, last.type], ["b.mp4", "video"]);
  assert.equal(await page.evaluate(() => (document.querySelector(".tovi-dialog") as HTMLElement).hidden), true);
  await page.context().close();
});

test("repeat buttons", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360, showRepeatOne: true, showRepeatList: true, loop: true, source: { type: "video", url: at(setup.files.mp4b) } });
  const pressed = () => page.evaluate(() => [
    document.querySelector("[aria-label='Repeat one']")!.getAttribute("aria-pressed"),
    document.querySelector("[aria-label='Repeat playlist']")!.getAttribute("aria-pressed"),
    document.querySelector("video")!.loop,
  ]);
  assert.deepEqual(await pressed(), ["false", "true", true], "a looped single item loops in the element");
  await page.click("[aria-label='Repeat one']");
  assert.deepEqual(await pressed(), ["true", "false", true]);
  assert.deepEqual(await eventLog(page), ["ready", "item-change", "play"], "turning repeat-one on restarts the item");
  await page.click("[aria-label='Repeat playlist']");
  assert.deepEqual(await pressed(), ["false", "true", true]);
  await page.click("[aria-label='Repeat playlist']");
  assert.deepEqual(await pressed(), ["false", "false", false]);
  await page.context().close();
});

test("palettes, accent override and skin fall-backs", { timeout: 30000 }, async () => {
  const palettes: Record<string, string> = {
    azure: "#3b82f6", midnight: "#6366f1", ocean: "#0d9488", amber: "#d97706", rose: "#be123c", forest: "#15803d",
    graphite: "#9ca3af", gold: "#c9a227", ivory: "#d6b98c", crimson: "#9f1239", sapphire: "#1d4ed8", copper: "#b45309",
  };
  const page = await playerWith({ width: 640, height: 360, skin: "neon" });
  const accent = () => page.evaluate(() => getComputedStyle(document.querySelector(".tovi-player")!).getPropertyValue("--accent").trim());
  for (const [name, colour] of Object.entries(palettes)) {
    await page.evaluate((n) => window.player.setPalette(n), name);
    assert.equal(await accent(), colour, name);
  }
  await page.evaluate(() => window.player.setAccent("#ff00ff"));
  for (const name of Object.keys(palettes)) {
    await page.evaluate((n) => window.player.setPalette(n), name);
    assert.equal(await accent(), "#ff00ff", `accent over ${name}`);
  }
  await page.evaluate(() => { window.player.setAccent(""); window.player.setPalette("nope"); window.player.setSkin("nope"); });
  assert.equal(await accent(), "#3b82f6");
  const classes = await page.evaluate(() => [...document.querySelector(".tovi-player")!.classList].filter((c) => /^(skin|palette)-/.test(c)));
  assert.deepEqual(classes.sort(), ["palette-azure", "skin-modern"]);
  await page.context().close();
});

test("auto-hide fades the bar only while playing with the pointer away", { timeout: 30000 }, async () => {
  for (const autoHide of [true, false]) {
    const page = await playerWith({ width: 640, height: 360, autoHide, autoplay: true, source: { type: "video", url: at(setup.files.mp4a) } });
    await waitForEvent(page, "play");
    await page.mouse.move(900, 600);
    await page.waitForFunction((hide) => {
      const bar = getComputedStyle(document.querySelector(".tovi-chrome")!);
      return hide ? bar.opacity === "0" && bar.pointerEvents === "none" : true;
    }, autoHide);
    await page.waitForTimeout(300);
    const opacity = await page.evaluate(() => getComputedStyle(document.querySelector(".tovi-chrome")!).opacity);
    assert.equal(opacity, autoHide ? "0" : "1", `autoHide ${autoHide}`);
    await page.mouse.move(200, 200);
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".tovi-chrome")!).opacity === "1");
    await page.context().close();
  }
});

test("titles, addresses and watermark texts stay text", { timeout: 30000 }, async () => {
  const hostile = "<img src=x onerror=\"window.injected=1\"><b>bold</b>";
  const page = await playerWith({
    width: 640, height: 360, showPlaylist: true, playlistOpen: true,
    watermark: { text: hostile, href: "javascript:window.injected=2" },
    config: { playlist: [
      { title: hostile, type: "swf", url: "a.swf", clickUrl: "javascript:window.injected=3" },
      { title: "", type: "swf", url: "b.swf?<i>x</i>", clickUrl: "https://example.com/page" },
    ] },
  }, "error");
  await page.waitForTimeout(200);
  const seen = await page.evaluate(() => ({
    injected: (window as unknown as { injected?: number }).injected ?? 0,
    markup: document.querySelectorAll(".tovi-player img, .tovi-player b, .tovi-player i").length,
    titles: [...document.querySelectorAll(".tovi-title-text")].map((t) => t.textContent),
    links: [...document.querySelectorAll(".tovi-link")].map((a) => [(a as HTMLAnchorElement).href, (a as HTMLAnchorElement).target, (a as HTMLAnchorElement).rel]),
    brand: [document.querySelector(".tovi-brand")!.tagName, document.querySelector(".tovi-brand")!.textContent],
  }));
  assert.deepEqual(seen, {
    injected: 0, markup: 0,
    titles: [hostile, "b.swf?<i>x</i>"],
    links: [["https://example.com/page", "_blank", "noopener noreferrer"]],
    brand: ["DIV", hostile],
  });
  await page.context().close();
});

// A stand-in engine put in place of a real one: the time rules for engines
// that report no time (SWF) and the end check for FLV shell playback.
test("time display with engines that report no time, and the FLV end rule", { timeout: 30000 }, async () => {
  const page = await playerWith({ width: 640, height: 360 });
  // Plain page script: the test runner's transform would rename functions built here.
  await page.addScriptTag({ content: `window.standIn = (kind, canSeek, currentTime, duration) => ({
    kind, canSeek, currentTime, duration, replays: 0,
    load: async () => undefined, play() {}, pause() {}, stop() {}, replay() { this.replays += 1; }, seek() {},
    setVolume() {}, setMuted() {}, destroy() {} });` });
  await page.evaluate(() => {
    window.player.engine = (window as unknown as { standIn(...a: unknown[]): unknown }).standIn("swf", false, 0, 0);
    window.player.chrome.updateSeekAvailability();
    window.player.play();
  });
  await page.waitForFunction(() => window.events.some(([n, p]) => n === "time" && p.current > 1.1));
  await page.evaluate(() => window.player.pause());
  const paused = await page.evaluate(() => window.events.filter(([n]) => n === "time").at(-1)![1].current as number);
  await page.waitForTimeout(600);
  const later = await page.evaluate(() => ({
    current: window.events.filter(([n]) => n === "time").at(-1)![1].current as number,
    text: document.querySelector(".tovi-time")!.textContent,
    seek: [(document.querySelector(".tovi-seek") as HTMLInputElement).disabled, (document.querySelector(".tovi-seek") as HTMLInputElement).title],
  }));
  assert.ok(paused > 1.1 && paused < 3, `counted ${paused}`);
  assert.equal(later.current, paused, "the count stops while paused");
  assert.deepEqual([later.text, later.seek], ["0:01", [true, ""]]);

  // The shell reports no end: within 0.4 s of a duration above 1 s counts as one,
  // except right after a repeat-one replay until the position is back under 1 s.
  const ends = await page.evaluate(() => {
    const p = window.player;
    const engine = (window as unknown as { standIn(...a: unknown[]): { currentTime: number; replays: number } }).standIn("flv-shell", true, 9.5, 10);
    p.engine = engine;
    p.items = [{ url: "x.flv", type: "flv" }];
    p.playing = true;
    window.events.length = 0;
    p.paintTime();
    const early = window.events.map(([n]) => n).filter((n) => n !== "time");
    engine.currentTime = 9.65;
    p.settings.repeatOne = true;
    p.paintTime();
    p.paintTime();
    const replays = engine.replays;
    engine.currentTime = 0.5;
    p.paintTime();
    engine.currentTime = 9.7;
    p.settings.repeatOne = false;
    p.paintTime();
    return { early, replays, after: window.events.map(([n]) => n).filter((n) => n !== "time"), ended: p.playlistEnded };
  });
  assert.deepEqual(ends, { early: [], replays: 1, after: ["play", "ended"], ended: true });
  await page.context().close();
});
