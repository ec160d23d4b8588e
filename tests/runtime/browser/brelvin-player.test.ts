// The brelvin-player element in Chromium: a generated timeline movie and a
// corpus movie load, show frame 1 at once, play, hold still (and unpainted)
// when suspended, report their header, and the element frees its movie when
// removed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import {
  startPageServer, startFixtureServer, launchBrowser, openPage, saveScreenshot, buildDir, fixturesDir, sharedDir,
  type RunningServer,
} from "../../browser/harness.ts";

let pages: RunningServer;
let generated: RunningServer;
let corpus: RunningServer;
let browser: Awaited<ReturnType<typeof launchBrowser>>;

before(async () => {
  pages = await startPageServer();
  generated = await startFixtureServer(join(fixturesDir, "runtime"));
  corpus = await startFixtureServer(join(sharedDir, "corpus/swf"));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([pages?.stop(), generated?.stop(), corpus?.stop()]);
});

// A page of the page server's origin with the runtime script and a stage;
// `prepare` runs before the runtime script (a page's own configuration).
async function runtimePage(prepare = ""): Promise<{ page: Page; consoleErrors: string[]; warnings: string[] }> {
  const opened = await openPage(browser, pages.url + "runtime-files.json");
  const warnings: string[] = [];
  opened.page.on("console", (m) => { if (m.type() === "warning") warnings.push(m.text()); });
  await opened.page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:400px;height:300px"></div>
    <script>${prepare}</script>
    <script src="runtime/engine.js"></script></body>`);
  await opened.page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  return { ...opened, warnings };
}

// Starts a movie in a new element; resolves to its metadata.
async function start(page: Page, options: Record<string, unknown>) {
  return page.evaluate(async (opts) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    el.style.width = "100%";
    el.style.height = "100%";
    document.getElementById("stage")!.appendChild(el);
    const control = el.brelvin();
    w.control = control;
    w.traces = [];
    control.traceObserver = (line: string) => w.traces.push(line);
    await control.load({ autoplay: "off", parameters: {}, ...opts });
    return { tag: el.tagName.toLowerCase(), version: control.version, ...control.metadata };
  }, options);
}

const status = (page: Page) => page.evaluate(() => (window as any).control.playbackStatus());
// A digest of the element's canvas, read through its shadow root.
const picture = (page: Page) => page.evaluate(() => {
  const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
  const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0;
  const colours = new Set<number>();
  for (let i = 0; i < data.length; i += 4) {
    const v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    hash = (hash * 31 + v) | 0;
    if (colours.size < 64) colours.add(v);
  }
  return { hash, colours: colours.size, width: canvas.width, height: canvas.height };
});

test("a generated timeline movie plays, suspends and is freed with its element", async () => {
  const { page, consoleErrors, warnings } = await runtimePage();
  const meta = await start(page, { url: generated.url + "timeline.swf" });
  assert.equal(meta.tag, "brelvin-player");
  assert.equal(meta.version, 1);
  assert.equal(meta.numFrames, 48);
  assert.equal(meta.frameRate, 24);
  assert.equal(meta.width, 200);
  assert.equal(meta.height, 150);

  // Loaded paused, it already shows frame 1: the square on the background.
  const waiting = await status(page);
  assert.equal(waiting.playerPlaying, false);
  assert.equal(waiting.state, "paused");
  assert.equal(waiting.currentFrame, 1);
  assert.ok((await picture(page)).colours >= 2, "frame 1 drawn before playing");
  await page.evaluate(() => (window as any).control.resume());
  await page.waitForFunction(() => (window as any).control.playbackStatus().currentFrame >= 5);
  const a = await status(page);
  await page.waitForFunction((f) => (window as any).control.playbackStatus().currentFrame !== f, a.currentFrame);
  const b = await status(page);
  assert.equal(b.state, "playing");
  assert.equal(b.totalFrames, 48);
  assert.equal(b.playerPlaying, true);
  assert.ok(b.currentFrame === a.currentFrame % 48 + 1 || b.currentFrame > a.currentFrame, `${a.currentFrame} then ${b.currentFrame}`);

  // Frame 1's trace reached the observer (once, though the movie looped).
  assert.equal(await page.evaluate(() => (window as any).traces[0]), "timeline start");

  // Frames that change the picture are put on the canvas (not every frame
  // does); a held one is not drawn or put again.
  const painted = () => page.evaluate(() => (document.querySelector("brelvin-player") as any).framesPainted as number);
  const paintedPlaying = await painted();
  await page.waitForFunction((p) => (document.querySelector("brelvin-player") as any).framesPainted > p, paintedPlaying,
    { timeout: 60000 });
  await page.evaluate(() => (window as any).control.suspend());
  await page.waitForTimeout(100);
  const held = await status(page);
  const heldPicture = await picture(page);
  const paintedHeld = await painted();
  await page.waitForTimeout(400);
  assert.deepEqual(await status(page), held);
  assert.deepEqual(await picture(page), heldPicture);
  assert.equal(await painted(), paintedHeld, "a held frame is not painted again");
  assert.equal(held.playerPlaying, false);
  assert.ok(heldPicture.colours >= 2, "the square and the background show");
  assert.equal(heldPicture.width, 400);  // the canvas follows the element

  await page.evaluate(() => (window as any).control.reload());
  assert.equal((await status(page)).currentFrame, 1);

  await saveScreenshot(page, "runtime/timeline-movie");
  const removed = await page.evaluate(() => {
    document.querySelector("brelvin-player")!.remove();
    return (window as any).control.playbackStatus();
  });
  assert.equal(removed, null);
  assert.deepEqual(consoleErrors, []);
  assert.ok(!warnings.some((w) => w.includes("application/wasm")), "compiled with streaming");
  await page.context().close();
});

// The movie is a gallery: with a script machine linked its first frame
// stops the timeline, and buttons at the stage's left and right edges step
// through the pages (the right one spans x 450-500, y 0-361 of the 500 x 400
// stage; the 400 x 300 element shows the stage at 0.75). Without a script
// machine the timeline just plays.
test("graphics_graphics.swf from the corpus plays in the element", async () => {
  const { page, consoleErrors } = await runtimePage();
  const meta = await start(page, { url: corpus.url + "graphics_graphics.swf" });
  assert.equal(meta.numFrames, 67);
  assert.equal(meta.frameRate, 24);
  await page.evaluate(() => (window as any).control.resume());
  await page.waitForFunction(() => (window as any).control.playbackStatus().currentFrame >= 1);
  const first = await status(page);
  assert.ok(first.currentFrame >= 1);
  for (let i = 0; i < 3; i++) {
    await page.mouse.click(475 * 0.75, 180 * 0.75);
    await page.waitForTimeout(150);
  }
  const s = await status(page);
  assert.ok(s.currentFrame > first.currentFrame || (!s.rootPlaying && s.currentFrame > 1),
    `frame ${first.currentFrame} then ${s.currentFrame} (root playing: ${s.rootPlaying})`);
  assert.equal(s.totalFrames, 67);
  if (!s.rootPlaying) {
    // The page number field (stage 410-499 x 363-400) takes typed digits;
    // Enter goes to that page.
    await page.mouse.click(455 * 0.75, 380 * 0.75);
    await page.keyboard.type("12");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(150);
    assert.equal((await status(page)).currentFrame, 12);
  }
  const p = await picture(page);
  assert.ok(p.colours > 8, `only ${p.colours} colours drawn`);
  await saveScreenshot(page, "runtime/graphics-graphics");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("a movie given as bytes loads; a broken one fails with the load prefix", async () => {
  const { page } = await runtimePage();
  const bytes = await (await fetch(generated.url + "timeline.swf")).arrayBuffer();
  const meta = await start(page, { data: Array.from(new Uint8Array(bytes)) });
  assert.equal(meta.numFrames, 48);
  const failure = await page.evaluate(async () => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.body.appendChild(el);
    try {
      await el.brelvin().load({ data: new Uint8Array([0x46, 0x57, 0x53, 1, 2]) });
      return "loaded";
    } catch (e) {
      return String((e as Error).message);
    }
  });
  assert.match(failure, /^Failed to begin SWF load: not a SWF file/);
  await page.context().close();
});

test("a page's own configuration is kept; a module served without the wasm type compiles with a warning", async () => {
  const plain = await startFixtureServer(join(buildDir, "pages/runtime"));  // serves .wasm as octet-stream
  try {
    const { page, consoleErrors, warnings } = await runtimePage(
      `window.BrelvinPlayer = { config: { publicPath: ${JSON.stringify(plain.url)}, pageSetting: "kept" } };`);
    const meta = await start(page, { url: generated.url + "timeline.swf" });
    assert.equal(meta.numFrames, 48);
    assert.equal(await page.evaluate(() => (window as any).BrelvinPlayer.config.pageSetting), "kept");
    assert.ok(warnings.some((w) => w.includes("application/wasm")), warnings.join("\n"));
    assert.deepEqual(consoleErrors, []);
    await page.context().close();
  } finally {
    await plain.stop();
  }
});
