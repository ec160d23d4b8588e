// The live page in Chromium: a loopback HLS stream plays, RTMP is refused
// without a player, playback errors go to the log, and each "Open" replaces
// the previous player.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { dirname } from "node:path";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, openPage, saveScreenshot, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";

const RTMP_REFUSED = "RTMP cannot play in the browser. Restream it as HLS and open the .m3u8 address.";
const HLS_FAILED = "HLS 加载失败。";

let browser: Browser;
let pages: RunningServer;
let media: RunningServer;

before(async () => {
  // Four one-second segments of H.264 and AAC, the usual make-up of a live stream.
  const playlist = await makeMedia("live/stream.m3u8", [
    "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
    "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-profile:v", "baseline", "-g", "25",
    "-c:a", "aac", "-b:a", "64k", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
  ]);
  media = await startFixtureServer(dirname(playlist));
  pages = await startPageServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await pages?.stop();
  await media?.stop();
});

const openLive = () => openPage(browser, `${pages.url}live/index.html`);

async function openAddress(page: Page, address: string): Promise<void> {
  await page.fill("#url", address);
  await page.click("#open");
}

const playerCount = (page: Page) => page.locator("#player-host .tovi-player").count();
const logText = (page: Page) => page.locator("#log").textContent();

test("the page carries its heading, lead, address field and log", async () => {
  const { page, consoleErrors } = await openLive();
  assert.equal(await page.title(), "Brelvin Live");
  assert.equal(await page.getAttribute("html", "lang"), "en");
  assert.equal(await page.locator("h1").textContent(), "Live");
  assert.equal(await page.getAttribute("#url", "size"), "48");
  assert.match((await page.getAttribute("#url", "placeholder")) ?? "", /\.m3u8$/);
  assert.equal(await page.locator("label[for=url]").textContent(), "HLS URL");
  assert.equal(await page.locator("#open").textContent(), "Open");
  assert.equal(await page.locator("#player-host").evaluate((el) => el.getBoundingClientRect().height), 480);
  assert.deepEqual(consoleErrors, []);
});

test("a loopback HLS stream plays in the player", async () => {
  const { page } = await openLive();
  await openAddress(page, `  ${media.url}stream.m3u8  `);
  await page.waitForFunction(() => {
    const video = document.querySelector<HTMLVideoElement>("#player-host video");
    return !!video && video.currentTime > 0.5 && !video.paused;
  }, undefined, { timeout: 20000 });
  assert.equal(await playerCount(page), 1);
  assert.equal(await logText(page), "");
  await saveScreenshot(page, "live-hls");
});

test("an RTMP address is refused in any letter case and no player is made", async () => {
  const { page } = await openLive();
  for (const address of ["rtmp://example.invalid/live/key", "  RTMP://example.invalid/app"]) {
    await openAddress(page, address);
    assert.equal(await logText(page), RTMP_REFUSED);
    assert.equal(await playerCount(page), 0);
  }
});

test("a failing address is logged, and the next Open replaces the player", async () => {
  const { page } = await openLive();
  await openAddress(page, `${media.url}missing.m3u8`);
  await page.locator("#log", { hasText: HLS_FAILED }).waitFor({ timeout: 15000 });
  assert.equal(await playerCount(page), 1);

  // An empty address is not refused: it makes a player whose failure is logged.
  await page.evaluate(() => { document.getElementById("log")!.textContent = ""; });
  await openAddress(page, "");
  await page.waitForFunction(() => document.getElementById("log")!.textContent !== "", undefined, { timeout: 15000 });
  assert.notEqual(await logText(page), RTMP_REFUSED);
  assert.equal(await playerCount(page), 1);

  // RTMP leaves the current player in place.
  await openAddress(page, "rtmp://example.invalid/x");
  assert.equal(await playerCount(page), 1);
});
