// The element's sound in Chromium: a generated movie with stream sound and
// corpus movies with MP3 sound are heard through WebAudio (a tap on what
// reaches the destination), the generated one in step with its frames, a
// corpus one for as long as it sounds natively; pausing and hiding the page
// silence them, showing resumes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { buildDir, openPage, fixturesDir, sharedDir, startFixtureServer, useBrowserSetup, type RunningServer } from "../../browser/harness.ts";
import { CHUNK, LOUD, TAP, loudDuring, tap } from "./sound-tap.ts";

// media serves the generated movies, corpus the shared corpus's.
const setup = useBrowserSetup(async () => join(fixturesDir, "runtime"));
let corpus: RunningServer;
before(async () => { corpus = await startFixtureServer(join(sharedDir, "corpus/swf")); });
after(async () => { await corpus?.stop(); });

async function soundPage(url: string): Promise<Page> {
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
  }, url);
  return page;
}

const frame = (page: Page) => page.evaluate(() => (window as any).control.playbackStatus().currentFrame as number);

// Pausing the player and hiding the page silence a playing movie; resuming
// and showing the page bring its sound back.
async function pauseAndHideSilence(page: Page): Promise<void> {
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
}

test("stream sound is heard in step with the frames; pause and hidden silence it, shown resumes", async () => {
  const page = await soundPage(setup.media.url + "sound.swf");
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

  await pauseAndHideSilence(page);

  // Volume reaches the mixer: at 0 the tone is gone while frames still run.
  await page.evaluate(() => { (window as any).control.volume = 0; });
  await page.waitForTimeout(300);
  assert.equal((await loudDuring(page, 600)).loud, 0, "volume 0: silent");
  await page.close();
});

// Frames of the native mix (swf-run --audio) in loud chunks, chunk by chunk
// as the tap measures them.
function nativeLoudFrames(movie: string, frames: number): number {
  const dir = mkdtempSync(join(tmpdir(), "sound-ref-"));
  try {
    const wav = join(dir, "mix.wav");
    execFileSync(join(buildDir, "bin/swf-run"), [join(sharedDir, "corpus/swf", movie), "--frames", String(frames), "--audio", wav], { stdio: "ignore" });
    const bytes = readFileSync(wav);
    const samples = new Int16Array(bytes.buffer, bytes.byteOffset + 44, (bytes.length - 44) >> 1);
    let loud = 0;
    for (let at = 0; at + CHUNK <= samples.length / 2; at += CHUNK) {
      let sum = 0;
      for (let i = at; i < at + CHUNK; i++) sum += (samples[2 * i] / 32768) ** 2;
      if (sum / CHUNK > LOUD) loud += CHUNK;
    }
    return loud;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("a corpus movie's MP3 sounds are heard for as long as they sound natively", async () => {
  // Its event and stream sounds end about a second in; the movie then holds still.
  const native = nativeLoudFrames("sounds_sounds.swf", 60);
  assert.ok(native > 0.5 * 44100, "native loud frames " + native);
  const page = await soundPage(corpus.url + "sounds_sounds.swf");
  await page.waitForFunction(() => (window as any).tap.loud > 0, undefined, { timeout: 10000 });
  await page.waitForTimeout(4000);
  const heard = (await tap(page)).loud;
  console.log(`sounds_sounds.swf: ${heard} loud frames heard in Chromium, ${native} in the native mix`);
  assert.ok(Math.abs(heard - native) <= 0.1 * native + 4 * CHUNK, `heard ${heard} loud frames, native ${native}`);
  await page.close();
});

test("a looping corpus movie with MP3 stream sound is heard; pause and hidden silence it, shown resumes", async () => {
  const page = await soundPage(corpus.url + "gfx_test_sounds.swf");
  await page.waitForFunction(() => (window as any).tap.loud > 4096, undefined, { timeout: 10000 });
  // Its two-second loop sounds for a good part of every loop.
  const playing = await loudDuring(page, 2000);
  const native = nativeLoudFrames("gfx_test_sounds.swf", 48);
  console.log(`gfx_test_sounds.swf: ${playing.loud} loud frames in 2 s in Chromium, ${native} per loop natively`);
  assert.ok(Math.abs(playing.loud - native) <= 0.25 * native + 4 * CHUNK, `heard ${playing.loud}, native ${native} per loop`);
  await pauseAndHideSilence(page);
  await page.close();
});
