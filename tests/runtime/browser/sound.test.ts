// The element's sound in Chromium: a generated movie with stream sound is
// heard through WebAudio (a tap on what reaches the destination), in step
// with its frames; pausing and hiding the page silence it, showing resumes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { openPage, fixturesDir, useBrowserSetup } from "../../browser/harness.ts";

// media serves the generated movies.
const setup = useBrowserSetup(async () => join(fixturesDir, "runtime"));

// Every node connected to a destination is also fed to a recorder that
// counts the frames it hears and those above a whisper.
const TAP = `
window.tap = { heard: 0, loud: 0, level: 0 };
const connect = AudioNode.prototype.connect;
AudioNode.prototype.connect = function (target, ...rest) {
  const result = connect.call(this, target, ...rest);
  if (target instanceof AudioDestinationNode && !this.tapped) {
    this.tapped = true;
    const recorder = this.context.createScriptProcessor(1024, 2, 2);
    recorder.onaudioprocess = (e) => {
      const left = e.inputBuffer.getChannelData(0);
      let sum = 0;
      for (const v of left) sum += v * v;
      tap.heard += left.length;
      if (sum / left.length > 1e-4) tap.loud += left.length;
      tap.level = Math.sqrt(sum / left.length);
    };
    const silent = this.context.createGain();
    silent.gain.value = 0;
    connect.call(this, recorder);
    connect.call(recorder, silent);
    connect.call(silent, this.context.destination);
  }
  return result;
};`;

async function soundPage(): Promise<Page> {
  const { page } = await openPage(setup.browser, setup.pages.url + "runtime-files.json");
  await page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:200px;height:200px"></div>
    <script>${TAP}</script>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  await page.evaluate(async (url) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.getElementById("stage")!.appendChild(el);
    w.control = el.brelvin();
    await w.control.load({ url, autoplay: "on" });
  }, setup.media.url + "sound.swf");
  return page;
}

const tap = (page: Page) => page.evaluate(() => ({ ...(window as any).tap }));
const frame = (page: Page) => page.evaluate(() => (window as any).control.playbackStatus().currentFrame as number);

async function loudDuring(page: Page, ms: number): Promise<{ loud: number; heard: number }> {
  const a = await tap(page);
  await page.waitForTimeout(ms);
  const b = await tap(page);
  return { loud: b.loud - a.loud, heard: b.heard - a.heard };
}

test("stream sound is heard in step with the frames; pause and hidden silence it, shown resumes", async () => {
  const page = await soundPage();
  await page.waitForFunction(() => (window as any).tap.loud > 4096, undefined, { timeout: 10000 });
  const start = await tap(page);
  // The tone is half level: an RMS near 0.35 on the left.
  assert.ok(start.level > 0.25 && start.level < 0.45, "level " + start.level);

  const framesBefore = await frame(page);
  const playing = await loudDuring(page, 1500);
  const framesAfter = await frame(page);
  // About 1.5 s of sound reached the speakers, and the picture kept to it:
  // 12 frames a second, 24 frames a loop.
  assert.ok(playing.loud > 0.6 * 1.5 * 44100, "loud frames " + playing.loud);
  const ran = (framesAfter - framesBefore + 24) % 24;
  const heardFrames = (playing.loud / 44100) * 12 % 24;
  assert.ok(Math.abs(ran - heardFrames) <= 3 || Math.abs(ran - heardFrames) >= 21, `frames ${ran} vs sound ${heardFrames}`);

  await page.evaluate(() => (window as any).control.suspend());
  await page.waitForTimeout(300);
  assert.equal((await loudDuring(page, 600)).loud, 0, "paused: silent");

  await page.evaluate(() => (window as any).control.resume());
  await page.waitForFunction((n) => (window as any).tap.loud > n, (await tap(page)).loud + 4096, { timeout: 5000 });

  // The page's visibility as the browser would report it (a string: the
  // test's compiler would name the getter with a helper the page lacks).
  const setHidden = (hidden: boolean) =>
    page.evaluate(`Object.defineProperty(document, "hidden", { configurable: true, get() { return ${hidden}; } });
      document.dispatchEvent(new Event("visibilitychange"));`);
  await setHidden(true);
  await page.waitForTimeout(300);
  assert.equal((await loudDuring(page, 600)).loud, 0, "hidden: silent");
  await setHidden(false);
  await page.waitForFunction((n) => (window as any).tap.loud > n, (await tap(page)).loud + 4096, { timeout: 5000 });

  // Volume reaches the mixer: at 0 the tone is gone while frames still run.
  await page.evaluate(() => { (window as any).control.volume = 0; });
  await page.waitForTimeout(300);
  assert.equal((await loudDuring(page, 600)).loud, 0, "volume 0: silent");
  await page.close();
});
