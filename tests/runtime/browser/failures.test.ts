// A stuck movie and a failing module in Chromium: the page stays responsive,
// the other player on the page keeps playing, and each element says what
// happened (the stuck one once, through its status and a notice).
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { openPage, fixturesDir, useBrowserSetup } from "../../browser/harness.ts";

const setup = useBrowserSetup(async () => join(fixturesDir, "runtime"));

// Two playing elements, "stuck" and "other"; a page timer records when it fires.
// The config is the page's BrelvinPlayer.config.
async function twoPlayers(stuckUrl: string, otherUrl: string, config = "{ scriptBudget: 0.2 }"):
    Promise<{ page: Page; warnings: string[]; errors: string[] }> {
  const { page } = await openPage(setup.browser, setup.pages.url + "runtime-files.json");
  const warnings: string[] = [];
  const errors: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "warning") warnings.push(m.text());
    if (m.type() === "error") errors.push(m.text());
  });
  await page.setContent(`<!doctype html><body style="margin:0">
    <div id="stuck" style="width:200px;height:100px"></div><div id="other" style="width:200px;height:150px"></div>
    <script>window.BrelvinPlayer = { config: ${config} };</script>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  await page.evaluate(async ([a, b]) => {
    const w = window as any;
    w.ticks = [];
    setInterval(() => w.ticks.push(performance.now()), 50);
    w.controls = {};
    w.traces = { stuck: [], other: [] };
    for (const [id, url] of [["stuck", a], ["other", b]]) {
      const el = w.BrelvinPlayer.newest().createPlayer();
      el.style.width = el.style.height = "100%";
      document.getElementById(id)!.appendChild(el);
      w.controls[id] = el.brelvin();
      w.controls[id].traceObserver = (line: string) => w.traces[id].push(line);
      await w.controls[id].load({ url, autoplay: "on" });
    }
  }, [stuckUrl, otherUrl]);
  return { page, warnings, errors };
}

const statuses = (page: Page) =>
  page.evaluate(() => {
    const c = (window as any).controls;
    return { stuck: c.stuck.playbackStatus(), other: c.other.playbackStatus() };
  });

// The page timer's longest silence over the last `ms`, measured in the page.
const longestGap = (page: Page, ms: number) =>
  page.evaluate((span) => {
    const t: number[] = (window as any).ticks;
    const from = performance.now() - span;
    let gap = 0;
    for (let i = 1; i < t.length; i++) if (t[i] >= from) gap = Math.max(gap, t[i] - t[i - 1]);
    return gap;
  }, ms);

const noticeOf = (page: Page, id: string) =>
  page.evaluate((host) => document.querySelector(`#${host} brelvin-player`)!.shadowRoot!.querySelector(".notice")?.textContent ?? "", id);

test("a movie stuck in a loop costs one budget once; its timeline and the other player go on", async () => {
  const { page, warnings } = await twoPlayers(setup.media.url + "stuck.swf", setup.media.url + "timeline.swf");
  await page.waitForTimeout(1200);
  const first = await statuses(page);
  await page.waitForTimeout(300);
  const later = await statuses(page);
  assert.ok(later.stuck.scriptsStopped, JSON.stringify(later.stuck));
  assert.notEqual(later.stuck.currentFrame, first.stuck.currentFrame, "the stuck movie's timeline stopped");
  assert.notEqual(later.other.currentFrame, first.other.currentFrame);
  assert.equal(later.other.state, "playing");
  assert.ok((await longestGap(page, 1200)) < 1000, "the page timer stalled after the stop");
  assert.match(await noticeOf(page, "stuck"), /scripts ran too long/);
  assert.equal(warnings.filter((w) => w.includes("stopped for good")).length, 1, warnings.join("\n"));
  await page.close();
});

test("a trap in one module marks that element failed; the other keeps playing", async () => {
  const { page, errors } = await twoPlayers(setup.media.url + "timeline.swf", setup.media.url + "timeline.swf");
  // A module that traps on its next frame, as a damaged one would.
  await page.evaluate(() => {
    const el = document.querySelector("#stuck brelvin-player") as any;
    const exports = el.movie.exports;
    el.movie.exports = { ...exports, brelvin_advance() { throw new WebAssembly.RuntimeError("memory access out of bounds"); } };
    (window as any).failures = [];
    (window as any).controls.stuck.failureObserver = (reason: string) => (window as any).failures.push(reason);
  });
  const before = await statuses(page);
  await page.waitForTimeout(800);
  const after = await statuses(page);
  assert.equal(after.stuck.state, "error");
  assert.match(after.stuck.reason, /memory access out of bounds/);
  assert.deepEqual(await page.evaluate(() => (window as any).failures.length), 1);
  assert.match(await noticeOf(page, "stuck"), /runtime failed/);
  assert.equal(errors.filter((e) => e.includes("runtime failed")).length, 1, errors.join("\n"));
  assert.notEqual(after.other.currentFrame, before.other.currentFrame);
  assert.equal(after.other.state, "playing");
  assert.ok((await longestGap(page, 600)) < 1000);
  await page.close();
});

// A check program's trace lines ("ok …" each) as the element reported them.
const tracesOf = (page: Page, id: string) => page.evaluate((host) => (window as any).traces[host] as string[], id);

// A check program as "stuck" beside a playing movie, until it printed
// `lines` lines (or `ms` passed); both players' statuses then and 400 ms later.
async function checkProgram(movie: string, config: string, lines: number, ms = 20000) {
  const run = await twoPlayers(setup.media.url + movie, setup.media.url + "timeline.swf", config);
  await run.page.waitForFunction((n) => (window as any).traces.stuck.length >= n, lines, { timeout: ms }).catch(() => {});
  const first = await statuses(run.page);
  await run.page.waitForTimeout(400);
  return { ...run, first, later: await statuses(run.page) };
}

test("an allocation loop gets its out-of-memory error; the page, its next frame and the other player go on", async () => {
  const { page, warnings, first, later } = await checkProgram("allocationloop.swf", "{ scriptBudget: 4, memoryCap: 128 }", 5);
  assert.deepEqual(await tracesOf(page, "stuck"),
    ["ok garbage made in a loop", "ok allocation loop", "ok the handler sees what was made", "ok bitmaps past the cap",
      "ok the next frame runs"]);
  assert.equal(later.stuck.memoryCapped, true, JSON.stringify(later.stuck));
  assert.equal(later.stuck.state, "playing");
  assert.equal(later.stuck.scriptsStopped, false);
  assert.notEqual(later.other.currentFrame, first.other.currentFrame);
  assert.ok((await longestGap(page, 400)) < 1000, "the page timer stalled");
  assert.equal(warnings.filter((w) => w.includes("memory cap of 128 MiB")).length, 1, warnings.join("\n"));
  await page.close();
});

// The module's stack is 1 MiB: built-ins walking content 100,000 deep (JSON,
// XML, AMF, display nesting) or cyclic must answer with script errors the
// movie catches, not trap; the element plays on and only says "error" when
// the module itself fails.
test("content nested 100,000 deep gives the movie script errors in the page; nothing fails", async () => {
  const { page, errors, first, later } = await checkProgram("deepcontent.swf", "{ scriptBudget: 20 }", 22, 60000);
  const traces = await tracesOf(page, "stuck");
  assert.equal(traces.length, 22, traces.join("\n"));
  assert.deepEqual(traces.filter((t) => !t.startsWith("ok ")), []);
  assert.equal(later.stuck.state, "playing", JSON.stringify(later.stuck));
  assert.equal(later.stuck.scriptsStopped, false);
  assert.notEqual(later.other.currentFrame, first.other.currentFrame);
  assert.equal(later.other.state, "playing");
  assert.ok((await longestGap(page, 400)) < 1000, "the page timer stalled");
  assert.deepEqual(errors.filter((e) => e.includes("runtime failed")), []);
  await page.close();
});

test("a string built by 100,000 appends has the right length in the page", async () => {
  const { page, later } = await checkProgram("stringbuilding.swf", "{ memoryCap: 256 }", 3);
  assert.deepEqual(await tracesOf(page, "stuck"), ["ok appended length", "ok appended text", "ok digits appended"]);
  assert.equal(later.stuck.memoryCapped, false);
  await page.close();
});

test("an engine without WebAssembly SIMD fails the load saying so", async () => {
  const { page } = await openPage(setup.browser, setup.pages.url + "runtime-files.json");
  await page.setContent(`<!doctype html><body><div id="stage" style="width:200px;height:100px"></div>
    <script>WebAssembly.validate = () => false;</script>
    <script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  const outcome = await page.evaluate(async (url) => {
    const el = (window as any).BrelvinPlayer.newest().createPlayer();
    document.getElementById("stage")!.appendChild(el);
    const control = el.brelvin();
    try {
      await control.load({ url, autoplay: "on" });
      return { loaded: true };
    } catch (error) {
      return { loaded: false, message: String(error) };
    }
  }, setup.media.url + "timeline.swf");
  assert.equal(outcome.loaded, false);
  assert.match(outcome.message ?? "", /no WebAssembly SIMD/);
  await page.context().close();
});
