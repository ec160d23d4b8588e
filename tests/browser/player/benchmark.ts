// Player start-up benchmark: time from create() to "ready", to the first
// "time" event, and to the first "time" event with the position moving, for a
// local MP4 (served over loopback and as a blob: address, as a picked file
// plays) and a loopback HLS stream; plus the gzip size of both builds.
//
//   VANTREO_BUILD=build node --import tsx tests/browser/player/benchmark.ts [runs]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { buildDir, launchBrowser, startFixtureServer, startPageServer } from "../harness.ts";
import { makePlayerMedia } from "./fixtures.ts";
import { openPlayerPage } from "./player-page.ts";

const runs = Number(process.argv[2] ?? 10);

interface Marks {
  ready: number;
  firstTime: number;
  moving: number;
}

function summary(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)})`;
}

const files = await makePlayerMedia();
const pages = await startPageServer();
const media = await startFixtureServer(files.dir);
const browser = await launchBrowser();
try {
  const cases: Array<[string, string, boolean]> = [
    ["MP4 over loopback", new URL(files.mp4a, media.url).href, false],
    ["MP4 as blob: (picked file)", new URL(files.mp4a, media.url).href, true],
    ["HLS VOD over loopback", new URL(files.vod, media.url).href, false],
  ];
  for (const [label, url, asBlob] of cases) {
    const marks: Marks[] = [];
    for (let i = 0; i < runs; i++) {
      const { page } = await openPlayerPage(browser, pages.url);
      marks.push(await page.evaluate(async ({ url, asBlob }) => {
        const source = asBlob ? URL.createObjectURL(await (await fetch(url)).blob()) : url;
        return new Promise<Marks>((resolve) => {
          const start = performance.now();
          const seen: Partial<Marks> = {};
          const player = window.playerApi.VoruReduvi.create({
            container: "#host", width: 640, height: 360, autoplay: true,
            source: { type: source.endsWith(".m3u8") ? "hls" : "video", url: source },
          });
          player.on("ready", () => { seen.ready ??= performance.now() - start; });
          player.on("time", (t: { current: number }) => {
            const now = performance.now() - start;
            seen.firstTime ??= now;
            if (t.current > 0 && seen.moving === undefined) {
              seen.moving = now;
              resolve(seen as Marks);
            }
          });
        });
      }, { url, asBlob }));
      await page.context().close();
    }
    console.log(`${label} (${runs} runs)`);
    console.log(`  create → ready:                 ${summary(marks.map((m) => m.ready))}`);
    console.log(`  create → first "time":          ${summary(marks.map((m) => m.firstTime))}`);
    console.log(`  create → first moving "time":   ${summary(marks.map((m) => m.moving))}`);
  }
  const pagesDir = join(buildDir, "pages");
  for (const file of ["assets/player-wCWGMXmk.js", "assets/flv-probe-Dn3vPFN2.js", "vorureduvi.js", "vorureduvi.css"]) {
    const bytes = readFileSync(join(pagesDir, file));
    console.log(`${file}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip`);
  }
} finally {
  await browser.close();
  await pages.stop();
  await media.stop();
}
