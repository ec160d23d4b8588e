// Timed ads and the watermark in Chromium. A stand-in engine whose position
// the test sets drives the schedule, so each case is exact about the shown time.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { saveScreenshot } from "../harness.ts";
import { usePlayerSetup } from "./fixtures.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

const picture = "data:image/svg+xml," + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90"><rect width="160" height="90" fill="#c33"/></svg>');

// A player whose current engine is a stand-in with a settable position,
// already playing.
async function playerWithAds(options: Record<string, unknown>): Promise<Page> {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.evaluate((o) => window.make(o), { width: 640, height: 360, ...options });
  await waitForEvent(page, "ready");
  // Plain page script: the test runner's transform would rename functions built here.
  await page.addScriptTag({ content: `
    window.standIn = { kind: "html5", canSeek: true, currentTime: 0, duration: 60, replays: 0,
      load: async () => undefined, play() {}, pause() {}, stop() {}, replay() { this.replays += 1; this.currentTime = 0; },
      seek(s) { this.currentTime = s; }, setVolume() {}, setMuted() {}, destroy() {} };
    window.at = (seconds) => { window.standIn.currentTime = seconds; window.player.paintTime(); return window.ad(); };
    window.ad = () => {
      const layer = document.querySelector(".tovi-ad");
      return { shown: !layer.hidden, classes: [...layer.classList].filter((c) => c !== "tovi-ad").sort(),
        text: layer.textContent, isAd: document.querySelector(".tovi-player").classList.contains("is-ad"),
        playing: window.player.playing, held: window.player.adLayer.fillAdActive };
    };` });
  await page.evaluate(() => {
    window.player.engine = (window as unknown as { standIn: unknown }).standIn;
    window.player.play();
  });
  return page;
}

const at = (page: Page, seconds: number) => page.evaluate((s) => (window as unknown as { at(s: number): Record<string, unknown> }).at(s), seconds);

test("a placed text ad shows inside its window, and again after a seek back", { timeout: 30000 }, async () => {
  const page = await playerWithAds({ ads: [{ kind: "text", atSec: 3, durationSec: 4, text: "<b>Sale</b> today", bold: true, fontSize: 18 }] });
  const rows: Array<[number, boolean]> = [[2.9, false], [3, true], [5, true], [6.99, true], [7, false], [4, true], [8, false]];
  for (const [seconds, shown] of rows) {
    const ad = await at(page, seconds);
    assert.equal(ad.shown, shown, `at ${seconds}`);
    assert.equal(ad.isAd, shown, `is-ad at ${seconds}`);
    if (shown) {
      assert.deepEqual(ad.classes, ["is-placed", "is-pos-center"]);
      assert.equal(ad.text, "<b>Sale</b> today");
      assert.equal(ad.playing, true, "a placed ad lets the content play");
    }
  }
  await at(page, 4);
  const look = await page.evaluate(() => { const s = getComputedStyle(document.querySelector(".tovi-ad")!); return [s.fontWeight, s.fontSize]; });
  assert.deepEqual(look, ["700", "18px"]);
  assert.equal(await page.locator(".tovi-ad b").count(), 0);
  await page.context().close();
});

test("a fill picture ad holds the content, then gives it back; a replay shows it again", { timeout: 30000 }, async () => {
  const page = await playerWithAds({ ads: [{ kind: "image", atSec: 0, durationSec: 0.4, url: picture }] });
  const shown = await at(page, 0);
  assert.deepEqual({ ...shown, text: undefined }, { shown: true, classes: ["is-fill"], text: undefined, isAd: true, playing: false, held: true });
  // While held, play, Space and clicks do not start the content.
  await page.evaluate(() => window.player.play());
  await page.keyboard.press("Space");
  await page.mouse.click(300, 150);
  assert.equal(await page.evaluate(() => window.player.playing), false);
  const hidden = await page.evaluate(() => [getComputedStyle(document.querySelector(".tovi-chrome")!).visibility, getComputedStyle(document.querySelector(".tovi-bigplay")!).display]);
  assert.deepEqual(hidden, ["hidden", "none"]);
  await page.waitForFunction(() => window.player.playing === true, undefined, { timeout: 5000 });
  assert.deepEqual(await page.evaluate(() => (window as unknown as { ad(): Record<string, unknown> }).ad()), { shown: false, classes: [], text: "", isAd: false, playing: true, held: false });
  assert.equal((await at(page, 0.1)).shown, false, "a finished fill ad stays finished in this run");
  await page.evaluate(() => window.player.replay());
  assert.equal((await at(page, 0)).shown, true, "a replay is a new run");
  await page.context().close();
});

test("which ad shows: durations, missing addresses, shapes and sizes", { timeout: 30000 }, async () => {
  const rows: Array<{ name: string; ads: unknown[]; time: number; classes: string[] | null; size?: [number, number]; width?: number; height?: number }> = [
    { name: "zero duration never shows", ads: [{ kind: "text", atSec: 0, durationSec: 0, text: "x" }], time: 0, classes: null },
    { name: "an image without address is skipped for the next", ads: [{ kind: "image", atSec: 0, durationSec: 5 }, { kind: "text", atSec: 0, durationSec: 5, text: "next", position: "top" }],
      time: 1, classes: ["is-placed", "is-pos-top"] },
    { name: "a box is bounded by the stage", ads: [{ kind: "image", atSec: 0, durationSec: 5, url: picture, width: 480, height: 270, position: "bottom-right" }],
      time: 1, classes: ["is-box", "is-placed", "is-pos-bottom-right"], width: 400, height: 300, size: [384, 212] },
    { name: "a scaled ad is a share of the stage", ads: [{ kind: "image", atSec: 0, durationSec: 5, url: picture, scale: 0.5, position: "nowhere" }],
      time: 1, classes: ["is-placed", "is-pos-center", "is-scale"], size: [320, 180] },
    { name: "a box with a valid scale carries both", ads: [{ kind: "image", atSec: 0, durationSec: 5, url: picture, width: 100, height: 50, scale: 0.3 }],
      time: 1, classes: ["is-box", "is-placed", "is-pos-center", "is-scale"], size: [100, 50] },
    { name: "scale 1 is no scale: a fill", ads: [{ kind: "image", atSec: 0, durationSec: 5, url: picture, scale: 1 }], time: 1, classes: ["is-fill"], size: [640, 360] },
    { name: "scale 0 is no scale either", ads: [{ kind: "image", atSec: 0, durationSec: 5, url: picture, scale: 0 }], time: 1, classes: ["is-fill"] },
    { name: "a SWF ad is marked", ads: [{ kind: "swf", atSec: 0, durationSec: 5, url: "ad.swf", scale: 0.2 }], time: 1, classes: ["is-placed", "is-pos-center", "is-scale", "is-swf"] },
  ];
  for (const row of rows) {
    const page = await playerWithAds({ ads: row.ads, ...(row.width ? { width: row.width, height: row.height } : {}) });
    const ad = await at(page, row.time);
    assert.deepEqual(ad.shown ? ad.classes : null, row.classes, row.name);
    if (row.size) {
      const box = await page.locator(".tovi-ad").boundingBox();
      assert.deepEqual([box?.width, box?.height], row.size, row.name);
    }
    await page.context().close();
  }
});

test("a fill ad of 0.1 s holds for 0.2 s; no ad begins while paused, one on screen stays", { timeout: 30000 }, async () => {
  const page = await playerWithAds({ ads: [{ kind: "image", atSec: 0, durationSec: 0.1, url: picture }, { kind: "text", atSec: 5, durationSec: 5, text: "later" }] });
  const hold = await page.evaluate(async () => {
    const started = performance.now();
    (window as unknown as { at(s: number): unknown }).at(0);
    while (window.player.adLayer.fillAdActive) await new Promise((r) => setTimeout(r, 10));
    return performance.now() - started;
  });
  assert.ok(hold >= 195, `held ${hold} ms`);
  await page.evaluate(() => window.player.pause());
  assert.equal((await at(page, 6)).shown, false, "paused: nothing begins");
  await page.evaluate(() => window.player.play());
  assert.equal((await at(page, 6)).shown, true);
  await page.evaluate(() => window.player.pause());
  assert.equal((await at(page, 6)).shown, true, "paused: the shown ad stays");
  await page.context().close();
});

test("without a control bar no ad shows", { timeout: 30000 }, async () => {
  const page = await playerWithAds({ mode: "native", ads: [{ kind: "text", atSec: 0, durationSec: 5, text: "x" }] });
  await page.waitForTimeout(600);
  assert.equal(await page.evaluate(() => document.querySelector<HTMLElement>(".tovi-ad")!.hidden), true);
  await page.context().close();
});

test("watermarks", { timeout: 30000 }, async () => {
  const rows: Array<[Record<string, unknown>, { tag: string; classes: string[]; parts: string[]; href?: string }]> = [
    [{ href: "https://www.example.com/path" }, { tag: "A", classes: ["is-link", "is-pos-top-right"], parts: ["SPAN:example.com"], href: "https://www.example.com/path" }],
    [{ text: "Brand", position: "sideways" }, { tag: "DIV", classes: ["is-pos-top-right"], parts: ["SPAN:Brand"] }],
    [{ text: "Brand", image: picture, position: "bottom-left" }, { tag: "DIV", classes: ["is-pos-bottom-left"], parts: ["IMG:Brand", "SPAN:Brand"] }],
  ];
  for (const [watermark, expected] of rows) {
    const { page } = await openPlayerPage(setup.browser, setup.pages.url);
    await page.evaluate((w) => window.make({ width: 640, height: 360, watermark: w }), watermark);
    await waitForEvent(page, "ready");
    const brand = await page.evaluate(() => {
      const b = document.querySelector<HTMLElement>(".tovi-brand")!;
      return { tag: b.tagName, classes: [...b.classList].filter((c) => c !== "tovi-brand").sort(),
        parts: [...b.children].map((c) => `${c.tagName}:${c instanceof HTMLImageElement ? c.alt : c.textContent}`),
        href: b instanceof HTMLAnchorElement ? b.href : undefined, rel: b.getAttribute("rel"), last: b === b.parentElement!.lastElementChild };
    });
    assert.deepEqual({ tag: brand.tag, classes: brand.classes, parts: brand.parts, href: brand.href }, { href: undefined, ...expected });
    assert.equal(brand.last, true);
    if (brand.tag === "A") assert.equal(brand.rel, "noopener noreferrer");
    await page.evaluate(() => window.player.setWatermark());
    assert.equal(await page.locator(".tovi-brand").count(), 0);
    await page.context().close();
  }
});

test("a fill video ad ends by itself and gives the content back; a placed one has controls", { timeout: 30000 }, async () => {
  const clip = new URL("b.mp4", setup.media.url).href;
  const page = await playerWithAds({ ads: [
    { kind: "video", atSec: 0, durationSec: 30, url: clip },
    { kind: "video", atSec: 40, durationSec: 5, url: clip, width: 320, height: 180, position: "top-left" },
  ] });
  const shown = await at(page, 0);
  assert.deepEqual([shown.classes, shown.held], [["is-fill"], true]);
  assert.equal(await page.evaluate(() => document.querySelector<HTMLVideoElement>(".tovi-ad video")!.controls), false);
  await saveScreenshot(page, "player-ad-fill-video");
  // The 1.5-second clip ends long before the 30-second window.
  await page.waitForFunction(() => window.player.playing === true && !window.player.adLayer.fillAdActive, undefined, { timeout: 10000 });
  const placed = await at(page, 41);
  assert.deepEqual(placed.classes, ["is-box", "is-placed", "is-pos-top-left"]);
  assert.equal(await page.evaluate(() => document.querySelector<HTMLVideoElement>(".tovi-ad video")!.controls), true);
  await saveScreenshot(page, "player-ad-placed-video");
  await page.context().close();
});

test("a corner ad leaves the control bar usable; a fill ad takes it away", { timeout: 30000 }, async () => {
  const page = await playerWithAds({ autoHide: false, ads: [
    { kind: "image", atSec: 0, durationSec: 5, url: picture, width: 320, height: 180, position: "bottom-right" },
    { kind: "image", atSec: 10, durationSec: 1, url: picture },
  ] });
  await at(page, 1);
  const bar = () => page.evaluate(() => getComputedStyle(document.querySelector(".tovi-chrome")!).visibility);
  assert.equal(await bar(), "visible");
  // The full-screen button sits under the ad's corner; a click there reaches it.
  const full = await page.locator(".tovi-chrome [aria-label='Full screen']").boundingBox();
  const ad = await page.locator(".tovi-ad").boundingBox();
  assert.ok(full && ad && full.x + full.width > ad.x && full.y + full.height > ad.y, "the button lies under the ad");
  await page.click(".tovi-chrome .tovi-icon >> nth=0");
  assert.equal(await page.evaluate(() => window.player.playing), false, "the bar's play button pauses");
  await page.evaluate(() => window.player.play());
  await at(page, 10);
  assert.equal(await bar(), "hidden");
  await page.context().close();
});
