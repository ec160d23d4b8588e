// The FLV shell engine against a stand-in runtime that records the shell
// callbacks the player makes and answers them like the shell movie would.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { usePlayerSetup } from "./fixtures.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

// Plain page script (the test runner's transform would rename functions built
// in the tests): window.shell holds what the stand-in saw and what it answers.
const standInRuntime = `
  window.shell = { calls: [], loads: [], time: 0, duration: 0, traces: [] };
  class StandInPlayer extends HTMLElement {
    brelvin() {
      const shell = window.shell;
      return this.control ??= {
        volume: 1, metadata: null, traceObserver: null,
        load(options) { shell.loads.push(options); for (const t of shell.traces) setTimeout(() => this.traceObserver && this.traceObserver(t), 50); return Promise.resolve(); },
        resume() { shell.calls.push(["resume"]); }, suspend() { shell.calls.push(["suspend"]); }, reload() { return Promise.resolve(); },
        playbackStatus() { return null; },
        callExternalInterface(name, ...args) {
          if (name === "toviTime") return shell.time;
          if (name === "toviDuration") return shell.duration;
          shell.calls.push([name, ...args]);
          return undefined;
        },
      };
    }
  }
  customElements.define("stand-in-player", StandInPlayer);
  window.BrelvinPlayer = { config: {}, newest: () => ({ createPlayer: () => document.createElement("stand-in-player") }) };`;

async function shellPlayer(traces: string[] = []): Promise<Page> {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  await page.addScriptTag({ content: standInRuntime });
  await page.evaluate((t) => { (window as unknown as { shell: { traces: string[] } }).shell.traces = t; }, traces);
  return page;
}

const shellState = (page: Page) => page.evaluate(() => (window as unknown as { shell: { calls: unknown[][]; loads: Record<string, unknown>[] } }).shell);

test("the shell is loaded with the item, driven by its callbacks, and its end is seen by the time display", { timeout: 30000 }, async () => {
  const page = await shellPlayer();
  const flv = new URL("/media/sample-h263.flv", setup.pages.url).href;
  await page.evaluate(({ flv, shellUrl }) => window.make({ width: 640, height: 360, shellUrl, source: { type: "flv", url: flv } }),
    { flv, shellUrl: new URL("b.mp4", setup.media.url).href });
  await waitForEvent(page, "item-change");
  const loaded = await shellState(page);
  assert.equal(loaded.loads.length, 1);
  assert.deepEqual({ ...loaded.loads[0], url: undefined }, {
    url: undefined, splashScreen: false, contextMenu: "off", openUrlMode: "deny", allowScriptAccess: true, allowNetworking: "all",
    backgroundExecutionMode: "mainThread", autoplay: "on", unmuteOverlay: "hidden", parameters: { url: flv },
  });
  assert.equal(loaded.loads[0].url, new URL("b.mp4", setup.media.url).href);
  assert.deepEqual(loaded.calls.filter(([n]) => n === "toviLoad"), [["toviLoad", flv]]);

  await page.evaluate(() => {
    const p = window.player;
    (window as unknown as { shell: { calls: unknown[] } }).shell.calls.length = 0;
    p.play(); p.seek(3); p.pause(); p.stop();
  });
  const { calls } = await shellState(page);
  assert.deepEqual(calls.filter(([n]) => String(n).startsWith("tovi") || n === "resume"),
    [["toviPlay"], ["resume"], ["toviSeek", 3], ["toviPause"], ["toviSeek", 0], ["toviPause"]]);

  // The duration arrives through the page function; the end through the time.
  await page.evaluate(() => {
    (window as unknown as { brelvinFlvMeta(d: unknown): void }).brelvinFlvMeta("12.5");
    window.player.play();
  });
  await page.waitForFunction(() => document.querySelector(".tovi-duration")!.textContent === " / 0:12");
  await page.evaluate(() => { (window as unknown as { shell: { time: number } }).shell.time = 12.2; });
  await waitForEvent(page, "ended");
  assert.equal(await page.evaluate(() => window.player.playlistEnded), true);
  await page.context().close();
});

test("an error traced before a duration arrives fails the load with that line", { timeout: 30000 }, async () => {
  const page = await shellPlayer(["loading stream", "NetStream error: unsupported codec"]);
  await page.evaluate(({ flv, shellUrl }) => window.make({ width: 640, height: 360, shellUrl, source: { type: "flv", url: flv } }),
    { flv: new URL("/media/sample-h263.flv", setup.pages.url).href, shellUrl: new URL("b.mp4", setup.media.url).href });
  await waitForEvent(page, "error");
  assert.deepEqual(await page.evaluate(() => window.events.filter(([n]) => n !== "time").map(([n, p]) => n === "error" ? p.message : n)),
    ["probe", "NetStream error: unsupported codec"]);
  await page.context().close();
});
