// Rendering speed in Chromium at 800 x 600, and the module's size.
//   VANTREO_BUILD=build npx tsx tests/runtime/bench/browser_bench.ts [DIR]
// With DIR, the page takes brelvin.wasm from that folder instead of the
// build's (to compare with another build's module side by side).
// Needs a build (page server, page tree, generated movies). For
// graphics_graphics.swf and the stress movie: time from load() to the first
// painted frame, then frames run and frames painted per second over 5 s.
// graphics_graphics.swf is a gallery that stops on each page: the benchmark
// presses its next/previous buttons on every animation frame, so each
// painted frame is a new page. Then, for the stress movie, the most frames
// per second the page can run, draw and put on its canvas, one after
// another without waiting for the display (each step one frame of the
// movie's clock), against the movie's rate.
import { gzipSync } from "node:zlib";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  startPageServer, startFixtureServer, launchBrowser, openPage, buildDir, fixturesDir, sharedDir,
} from "../../browser/harness.ts";

const wasmDir = process.argv[2];
const wasm = readFileSync(join(wasmDir ?? join(buildDir, "pages/runtime"), "brelvin.wasm"));
console.log(`brelvin.wasm ${wasm.length} bytes, ${gzipSync(wasm, { level: 9 }).length} gzip -9`);

const pages = await startPageServer();
const generated = await startFixtureServer(join(fixturesDir, "runtime"));
const corpus = await startFixtureServer(join(sharedDir, "corpus/swf"));
const otherModule = wasmDir ? await startFixtureServer(wasmDir) : null;
const config = otherModule ? `{ publicPath: ${JSON.stringify(otherModule.url)} }` : "{}";
const browser = await launchBrowser();
try {
  const movies: Array<[string, string, boolean]> = [
    ["graphics_graphics.swf", corpus.url + "graphics_graphics.swf", true],
    ["stress.swf (300 shapes)", generated.url + "stress.swf", false],
  ];
  for (const [name, url, gallery] of movies) {
    const { page } = await openPage(browser, pages.url + "runtime-files.json", { width: 800, height: 600 });
    await page.setContent(`<!doctype html><body style="margin:0"><div id="stage" style="width:800px;height:600px"></div>
      <script>window.BrelvinPlayer = { config: ${config} };</script>
      <script src="runtime/engine.js"></script></body>`);
    await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
    const r = await page.evaluate(async ([movieUrl, drive]) => {
      const w = window as any;
      const el = w.BrelvinPlayer.newest().createPlayer();
      el.style.cssText = "display:block;width:100%;height:100%";
      document.getElementById("stage")!.appendChild(el);
      const control = el.brelvin();
      await control.compile?.();
      const t0 = performance.now();
      await control.load({ url: movieUrl, autoplay: "on" });
      while (!el.framesPainted) await new Promise((r) => requestAnimationFrame(r));
      const firstFrame = performance.now() - t0;
      const f0 = control.playbackStatus(), p0 = el.framesPainted, t1 = performance.now();
      control.resume();
      let frames = 0, last = f0.currentFrame, forward = true;
      const rate = control.metadata.frameRate;
      const canvas = el.shadowRoot.querySelector("canvas");
      // The gallery's buttons: x 450-500 (next) and 0-50 (previous) of the
      // 500 x 400 stage, shown here at 1.5 times.

      // (Loops, not named helpers: page functions must not need the bundler's helpers.)
      while (performance.now() - t1 < 5000) {
        await new Promise((r) => requestAnimationFrame(r));
        const s = control.playbackStatus();
        if (drive) {
          if (s.currentFrame >= s.totalFrames) forward = false;
          if (s.currentFrame <= 1) forward = true;
          for (const type of ["pointerdown", "pointerup"])
            canvas.dispatchEvent(new PointerEvent(type, { clientX: forward ? 475 * 1.5 : 25 * 1.5, clientY: 270, bubbles: true }));
        }
        frames += drive ? Math.abs(s.currentFrame - last) : (s.currentFrame - last + s.totalFrames) % s.totalFrames;
        last = s.currentFrame;
      }
      const seconds = (performance.now() - t1) / 1000;
      let capacity = 0;
      if (!drive) {
        // Synchronous, so the element's own animation frames wait. The best
        // of five seconds: the machine may be busy with other work.
        const movie = el.movie, step = 1000 / rate;
        for (let round = 0; round < 5; ++round) {
          let n = 0;
          const t2 = performance.now();
          for (; performance.now() - t2 < 1000; ++n) {
            movie.exports.brelvin_advance(movie.handle, step);
            el.paint();
          }
          capacity = Math.max(capacity, n / ((performance.now() - t2) / 1000));
          await new Promise((r) => setTimeout(r, 0));
        }
      }
      return { firstFrame, framesPerSecond: frames / seconds, paintsPerSecond: (el.framesPainted - p0) / seconds, rate, capacity };
    }, [url, gallery] as const);
    console.log(`${name.padEnd(26)} load to first frame ${r.firstFrame.toFixed(1)} ms   ${r.framesPerSecond.toFixed(1)} frames/s run, ` +
      `${r.paintsPerSecond.toFixed(1)} painted/s (movie rate ${r.rate})`);
    if (r.capacity) {
      console.log(`${"".padEnd(26)} run, drawn and put back to back: ${r.capacity.toFixed(1)} frames/s = ` +
        `${(r.capacity / r.rate).toFixed(2)}x the movie rate`);
    }
    await page.context().close();
  }
} finally {
  await browser.close();
  await Promise.all([pages.stop(), generated.stop(), corpus.stop(), otherModule?.stop()]);
}
