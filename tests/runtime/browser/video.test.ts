// Video on the real runtime in Chromium. The FLV shell movie, driven the way
// the player's FLV engine drives it: it plays the movie parameter "url" at
// once, picture and sound in step; "toviPause" holds both, "toviPlay" goes
// on, "toviTime" and "toviDuration" answer. A movie with embedded video
// shows its frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { openPage, fixturesDir, useBrowserSetup } from "../../browser/harness.ts";
import { makeMedia } from "../../browser/media.ts";
import { screenPicture } from "../../browser/pictures.ts";
import { TAP, loudDuring, tap } from "./sound-tap.ts";

// An FLV of 3 s with a key frame every second and ADPCM sound (decoded by
// the runtime itself), and a movie embedding 2 s of H.263 video.
const setup = useBrowserSetup(async () => {
  await makeMedia("runtime/shell-adpcm.flv", ["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi",
    "-i", "sine=frequency=440:sample_rate=22050", "-t", "3", "-c:v", "flv1", "-g", "25", "-c:a", "adpcm_swf", "-ar", "22050"]);
  await makeMedia("runtime/embedded-h263.swf", ["-f", "lavfi", "-i", "testsrc2=size=160x120:rate=12", "-t", "2",
    "-c:v", "flv1", "-f", "swf"]);
  return join(fixturesDir, "runtime");
});

const differs = (a: Uint8Array, b: Uint8Array) => a.some((v, i) => v !== b[i]);
const call = (page: import("playwright-core").Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window as any).control.callExternalInterface(n, ...(a as unknown[])), [name, args] as const);

test("the shell plays its url with sound; pause holds picture and sound, play goes on", { timeout: 60000 }, async () => {
  const { page, consoleErrors } = await openPage(setup.browser, setup.pages.url + "runtime-files.json");
  await page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:640px;height:360px"></div>
    <script>${TAP}</script>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  await page.evaluate(async ({ shell, flv }) => {
    const w = window as any;
    w.durations = [];
    w.brelvinFlvMeta = (d: number) => w.durations.push(d);
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.getElementById("stage")!.appendChild(el);
    w.control = el.brelvin();
    await w.control.load({ url: shell, autoplay: "on", allowScriptAccess: true, parameters: { url: flv } });
  }, { shell: setup.pages.url + "runtime/flv-shell.swf", flv: setup.media.url + "shell-adpcm.flv" });
  await page.waitForFunction(() => (window as any).tap.loud > 4096, undefined, { timeout: 10000 });
  assert.deepEqual(await page.evaluate(() => (window as any).durations.map((d: number) => Math.round(d))), [3]);
  assert.equal(Math.round(Number(await call(page, "toviDuration"))), 3);

  const element = page.locator("brelvin-player");
  const before = await screenPicture(element);
  assert.ok((await loudDuring(page, 400)).loud > 0.5 * 0.4 * 44100, "heard while playing");
  assert.ok(differs(before.rgba, (await screenPicture(element)).rgba), "the picture moves");

  await call(page, "toviPause");
  await page.waitForTimeout(300);
  const held = await screenPicture(element);
  const heldTime = Number(await call(page, "toviTime"));
  assert.equal((await loudDuring(page, 500)).loud, 0, "paused: silent");
  assert.ok(!differs(held.rgba, (await screenPicture(element)).rgba), "paused: the picture holds");
  assert.equal(Number(await call(page, "toviTime")), heldTime);

  await call(page, "toviPlay");
  await page.waitForFunction((n) => (window as any).tap.loud > n, (await tap(page)).loud + 4096, { timeout: 5000 });
  assert.ok(Number(await call(page, "toviTime")) > heldTime);
  assert.deepEqual(consoleErrors, []);
  await page.close();
});

test("a movie with embedded video shows its frames changing", { timeout: 30000 }, async () => {
  const { page, consoleErrors } = await openPage(setup.browser, setup.pages.url + "runtime-files.json");
  await page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:160px;height:120px"></div>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  await page.evaluate(async (url) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.getElementById("stage")!.appendChild(el);
    w.control = el.brelvin();
    await w.control.load({ url, autoplay: "on" });
  }, setup.media.url + "embedded-h263.swf");
  const element = page.locator("brelvin-player");
  await page.waitForFunction(() => (window as any).control.playbackStatus().currentFrame >= 2);
  const first = await screenPicture(element);
  await page.waitForFunction(() => (window as any).control.playbackStatus().currentFrame >= 8);
  assert.ok(differs(first.rgba, (await screenPicture(element)).rgba), "the frames change");
  assert.ok(first.rgba.some((v, i) => i % 4 !== 3 && v > 40), "the picture is not black");
  assert.deepEqual(consoleErrors, []);
  await page.close();
});
