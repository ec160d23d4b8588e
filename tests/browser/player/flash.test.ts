// SWF items on the Flash emulation runtime, through the player: the runtime
// loaded from beside the player script, wall-clock time, stop holding the
// picture, and the failures when the runtime or the FLV shell is missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { usePlayerSetup } from "./fixtures.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

test("the demo movie plays on the runtime; stop holds it, play shows it again", { timeout: 60000 }, async () => {
  const { page, consoleErrors } = await openPlayerPage(setup.browser, setup.pages.url, "classic");
  await page.evaluate(() => window.make({ width: 640, height: 360, autoplay: true, source: { title: "demo", type: "swf", url: "/media/demo.swf" } }));
  await waitForEvent(page, "play");
  await page.waitForFunction(() => window.events.some(([n, p]) => n === "time" && p.current > 1.2), undefined, { timeout: 15000 });
  const shown = await page.evaluate(() => ({
    stage: [...document.querySelectorAll(".tovi-stage > *")].map((e) => e.tagName.toLowerCase()),
    runtime: new URL(document.querySelector<HTMLScriptElement>("script[src$='engine.js']")!.src).pathname,
    seek: (document.querySelector(".tovi-seek") as HTMLInputElement).disabled,
    duration: document.querySelector(".tovi-duration")!.textContent,
  }));
  assert.deepEqual(shown, { stage: ["brelvin-player"], runtime: "/runtime/engine.js", seek: true, duration: "" });
  await page.evaluate(() => window.player.stop());
  const held = await page.evaluate(() => [document.querySelector("brelvin-player")!.classList.contains("is-held"),
    getComputedStyle(document.querySelector("brelvin-player")!).visibility, document.querySelector(".tovi-time")!.textContent]);
  assert.deepEqual(held, [true, "hidden", "0:00"]);
  await page.evaluate(() => window.player.play());
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector("brelvin-player")!).visibility), "visible");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("a missing runtime folder fails every SWF item with one request; FLV fails on the missing shell", { timeout: 60000 }, async () => {
  const { page } = await openPlayerPage(setup.browser, setup.pages.url);
  const engineRequests: string[] = [];
  page.on("request", (request) => { if (request.url().endsWith("engine.js")) engineRequests.push(request.url()); });
  await page.evaluate((folder) => {
    (window as unknown as { BRELVIN_RUNTIME: string }).BRELVIN_RUNTIME = folder;
    window.make({ width: 640, height: 360 });
  }, new URL("no-runtime", setup.media.url).href);
  await waitForEvent(page, "ready");
  const results = await page.evaluate(async (flv) => {
    const out: string[] = [];
    for (const item of [{ type: "swf", url: "/media/demo.swf" }, { type: "swf", url: "/media/demo.swf?again" }, { type: "flv", url: flv }]) {
      out.push(await window.player.load(item).then(() => "loaded", (e: Error) => e.message));
    }
    return out;
  }, new URL("/media/sample-h263.flv", setup.pages.url).href);
  assert.deepEqual(results, ["The player engine failed to load.", "The player engine failed to load.", "缺少播放外壳，这个 FLV 还不能直接播放。"]);
  assert.deepEqual(engineRequests, [new URL("no-runtime/engine.js", setup.media.url).href]);
  await page.context().close();
});
