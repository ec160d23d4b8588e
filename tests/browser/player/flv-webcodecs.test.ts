// FLV items whose tracks the runtime hands to the browser's WebCodecs
// decoders: H.264 video with AAC sound plays through the FLV shell (the
// picture is the clip's, it moves, the clock runs on the decoded sound), and
// in a page without an audio decoder an H.263 clip with AAC sound plays
// silent after one warning that says why.
import { test } from "node:test";
import assert from "node:assert/strict";
import type { Page } from "playwright-core";
import { makeMedia } from "../media.ts";
import { screenPicture } from "../pictures.ts";
import { usePlayerSetup } from "./fixtures.ts";
import { openPlayerPage, waitForEvent } from "./player-page.ts";

const setup = usePlayerSetup();

const card = ["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "3"];

const differs = (a: Uint8Array, b: Uint8Array) => a.some((v, i) => v !== b[i]);

// How many pixels are clearly coloured (testsrc2's bars), not grey or black.
function colourful(rgba: Uint8Array): number {
  let n = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    const max = Math.max(rgba[i], rgba[i + 1], rgba[i + 2]);
    const min = Math.min(rgba[i], rgba[i + 1], rgba[i + 2]);
    if (max - min > 80) n++;
  }
  return n;
}

async function playFlv(page: Page, name: string): Promise<void> {
  const url = new URL(name, setup.media.url).href;
  await page.evaluate((flv) => window.make({
    width: 640, height: 360, autoplay: true, config: { playlist: [{ title: "clip", type: "flv", url: flv }] },
  }), url);
  await waitForEvent(page, "play");
  await page.waitForFunction(() => document.querySelector(".tovi-duration")!.textContent === " / 0:03", undefined, { timeout: 15000 });
}

test("an H.264 and AAC FLV plays through WebCodecs", { timeout: 90000 }, async () => {
  await makeMedia("player/avc-aac.flv", [...card, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac"]);
  const { page, consoleErrors } = await openPlayerPage(setup.browser, setup.pages.url);
  const warnings: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "warning") warnings.push(m.text());
  });
  await playFlv(page, "avc-aac.flv");
  const element = page.locator("brelvin-player");
  await page.waitForFunction(() => (window.player.engine.currentTime as number) > 0.5, undefined, { timeout: 15000 });
  const first = await screenPicture(element);
  await page.waitForTimeout(400);
  const later = await screenPicture(element);
  assert.ok(colourful(first.rgba) > first.rgba.length / 4 / 10, "the clip's picture, not an empty stage");
  assert.ok(differs(first.rgba, later.rgba), "the picture moves");
  assert.deepEqual(warnings.filter((w) => /H\.264|AAC/.test(w)), []);
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("without an audio decoder an AAC track plays silent after one warning", { timeout: 90000 }, async () => {
  await makeMedia("player/h263-aac.flv", [...card, "-c:v", "flv1", "-g", "25", "-c:a", "aac"]);
  const { page, consoleErrors } = await openPlayerPage(setup.browser, setup.pages.url);
  const warnings: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "warning") warnings.push(m.text());
  });
  // The runtime asks which decoders the page has when it starts a movie.
  await page.evaluate(() => delete (window as { AudioDecoder?: unknown }).AudioDecoder);
  await playFlv(page, "h263-aac.flv");
  const element = page.locator("brelvin-player");
  const first = await screenPicture(element);
  await page.waitForTimeout(400);
  assert.ok(differs(first.rgba, (await screenPicture(element)).rgba), "the picture moves on the wall clock");
  await page.waitForTimeout(300);
  const aac = warnings.filter((w) => w.includes("AAC"));
  assert.equal(aac.length, 1, aac.join("\n"));
  assert.match(aac[0], /AAC sound: this browser has no WebCodecs decoder/);
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});
