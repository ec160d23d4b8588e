// The page's runtime options in Chromium: where the stage lands in the
// element (scale, letterbox), and what becomes of the addresses a movie
// opens (openUrlMode, allowNetworking, script access) from either script
// machine.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import {
  startPageServer, startFixtureServer, launchBrowser, openPage, fixturesDir, type RunningServer,
} from "../../browser/harness.ts";

let pages: RunningServer;
let generated: RunningServer;
let browser: Awaited<ReturnType<typeof launchBrowser>>;

before(async () => {
  pages = await startPageServer();
  generated = await startFixtureServer(join(fixturesDir, "runtime"));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([pages?.stop(), generated?.stop()]);
});

// A 400 x 400 element; window.open only records what it was asked.
async function runtimePage(): Promise<{ page: Page; warnings: string[] }> {
  const { page } = await openPage(browser, pages.url + "runtime-files.json");
  const warnings: string[] = [];
  page.on("console", (m) => { if (m.type() === "warning") warnings.push(m.text()); });
  await page.setContent(`<!doctype html><body style="margin:0">
    <div id="stage" style="width:400px;height:400px"></div>
    <script>window.opened = []; window.open = (...args) => { window.opened.push(args); return null; };</script>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  return { page, warnings };
}

async function start(page: Page, options: Record<string, unknown>) {
  await page.evaluate(async (opts) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    el.style.width = "100%";
    el.style.height = "100%";
    document.getElementById("stage")!.appendChild(el);
    w.control = el.brelvin();
    w.traces = [];
    w.control.traceObserver = (line: string) => w.traces.push(line);
    await w.control.load({ autoplay: "on", ...opts });
  }, options);
}

const pixel = (page: Page, x: number, y: number) => page.evaluate(([x, y]) => {
  const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
  return Array.from(canvas.getContext("2d")!.getImageData(x, y, 1, 1).data.slice(0, 3)).join(",");
}, [x, y]);

const BLACK = "0,0,0", BLUE = "0,0,255";

// navigate-as2.swf: 100 x 50 on blue, 4x in the 400 x 400 element under
// showAll (stage at y 150..250), 1x under noScale (stage at 150..250 x 175..225).
test("scale and letterbox place the stage in the element", async () => {
  const cases: Array<{ options: Record<string, unknown>; points: Array<[number, number, string]> }> = [
    { options: { scale: "showAll", letterbox: "on" }, points: [[10, 10, BLACK], [200, 200, BLUE], [10, 390, BLACK]] },
    { options: { scale: "showAll", letterbox: "fullscreen" }, points: [[10, 10, BLUE], [200, 200, BLUE]] },
    { options: { scale: "showAll", letterbox: "off" }, points: [[10, 390, BLUE]] },
    { options: { scale: "noScale", letterbox: "on" }, points: [[140, 200, BLACK], [160, 200, BLUE], [200, 170, BLACK]] },
    { options: { scale: "exactFit", letterbox: "on" }, points: [[5, 5, BLUE], [395, 395, BLUE]] },
  ];
  const { page } = await runtimePage();
  await page.evaluate(() => { (window as any).devicePixelRatio = 1; });
  for (const c of cases) {
    await start(page, { url: generated.url + "navigate-as2.swf", parameters: { u: "", t: "" }, ...c.options });
    await page.waitForFunction(() => (window as any).control.playbackStatus().currentFrame === 2);
    for (const [x, y, colour] of c.points)
      assert.equal(await pixel(page, x, y), colour, `${JSON.stringify(c.options)} at ${x},${y}`);
    await page.evaluate(() => document.querySelector("brelvin-player")!.remove());
  }
  await page.context().close();
});

type NavCase = {
  name: string;
  options: Record<string, unknown>;
  url: string;
  answer?: "open" | "cancel";  // the confirmation's button
  opened: boolean;
  ranScript?: boolean;
};

test("addresses from either script machine reach the page as the options allow", async () => {
  const web = "https://example.test/next?a=1";
  const cases: NavCase[] = [
    { name: "allowed", options: { openUrlMode: "allow" }, url: web, opened: true },
    { name: "denied", options: { openUrlMode: "deny" }, url: web, opened: false },
    { name: "denied by default", options: {}, url: web, opened: false },
    { name: "internal networking", options: { openUrlMode: "allow", allowNetworking: "internal" }, url: web, opened: false },
    { name: "confirmed", options: { openUrlMode: "confirm" }, url: web, answer: "open", opened: true },
    { name: "cancelled", options: { openUrlMode: "confirm" }, url: web, answer: "cancel", opened: false },
    { name: "data address", options: { openUrlMode: "allow" }, url: "data:text/html,hi", opened: false },
    { name: "script without access", options: { openUrlMode: "allow", allowScriptAccess: false },
      url: "javascript:window.ranScript=1", opened: false, ranScript: false },
    { name: "script with access", options: { openUrlMode: "allow", allowScriptAccess: true },
      url: "javascript:window.ranScript=1", opened: false, ranScript: true },
  ];
  for (const machine of ["as2", "as3"]) {
    for (const c of cases) {
      const label = `${machine} ${c.name}`;
      const { page, warnings } = await runtimePage();
      await start(page, { url: generated.url + `navigate-${machine}.swf`, parameters: { u: c.url, t: "_blank" }, ...c.options });
      // The AS2 movie stops on frame 2 after asking; the AS3 one traces once it asked.
      await page.waitForFunction((m) => m === "as2"
        ? (window as any).control.playbackStatus().currentFrame === 2
        : (window as any).traces.length > 0, machine);
      if (c.answer) {
        const button = page.locator(`brelvin-player >> .confirm button.${c.answer}`);
        await button.click();
        assert.equal(await page.locator("brelvin-player >> .confirm").count(), 0, label);
      }
      if (c.ranScript !== undefined) {
        if (c.ranScript) await page.waitForFunction(() => (window as any).ranScript === 1);
        else assert.equal(await page.evaluate(() => (window as any).ranScript), undefined, label);
      }
      const opened = await page.evaluate(() => (window as any).opened);
      assert.deepEqual(opened, c.opened ? [[c.url, "_blank", "noopener"]] : [], label);
      // A refusal says so: a console warning, or the SecurityError the AS3 movie caught.
      if (!c.opened && !c.ranScript && !c.answer) {
        const traces: string[] = await page.evaluate(() => (window as any).traces);
        assert.ok(warnings.some((w) => w.includes("not opened")) || traces.includes("refused"),
          `${label}: ${warnings.join("\n")} ${traces.join("\n")}`);
      }
      await page.context().close();
    }
  }
});
