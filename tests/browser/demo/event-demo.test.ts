// The player event demo script and the start-up checks of the three page
// scripts, in Chromium against the page server.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import type { Browser, Page } from "playwright-core";
import { launchBrowser, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { makeFlvSample } from "../../../web/probe/index.ts";

const demoMarkup = `<div id="player-host"></div><pre id="log"></pre>
${["play", "pause", "stop", "replay", "full", "destroy"].map((id) => `<button id="${id}">${id}</button>`).join("")}
<input id="file" type="file" multiple>`;

let browser: Browser;
let server: RunningServer;
let clip: Buffer;

before(async () => {
  clip = readFileSync(await makeMedia("demo/clip.mp4", [
    "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
  ]));
  server = await startPageServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// A page of the page server's origin that holds `markup` and one page script.
async function pageWith(markup: string, script: string): Promise<{ page: Page; errors: string[]; requests: string[] }> {
  const page = await (await browser.newContext()).newPage();
  const errors: string[] = [];
  const requests: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => requests.push(request.url()));
  const address = `${server.url}test-page.html`;
  await page.route(address, (route) => route.fulfill({
    contentType: "text/html",
    body: `<!doctype html><meta charset="utf-8">${markup}<script type="module" src="/assets/${script}"></script>`,
  }));
  await page.goto(address);
  return { page, errors, requests };
}

const logLines = async (page: Page): Promise<string[]> => ((await page.textContent("#log")) ?? "").split("\n");
const video = (page: Page) => page.locator("#player-host video");

test("each page script stops at start when its page lacks its elements", async () => {
  const cases: [string, string][] = [
    ["live-BDyPLKbI.js", "Live page is missing its player."],
    ["matrix-BxFZ_pSK.js", "矩阵页结构缺失。"],
    ["demo-DH8pNah1.js", "示例页结构缺失。"],
  ];
  for (const [script, message] of cases) {
    const { page, errors } = await pageWith('<div id="player-host"></div>', script);
    if (errors.length === 0) await page.waitForEvent("pageerror");
    assert.deepEqual(errors, [message], script);
  }
});

test("the demo script makes a 960 x 480 player for the demo movie", async () => {
  const { page, errors, requests } = await pageWith(demoMarkup, "demo-DH8pNah1.js");
  const root = page.locator("#player-host .tovi-player");
  await root.waitFor();
  const box = await root.boundingBox();
  assert.deepEqual([box?.width, box?.height], [960, 480]);
  assert.match(await root.getAttribute("class") ?? "", /\bmode-unified\b/);
  // The movie beside the page's assets folder, loaded and playing.
  await page.locator("#log", { hasText: "item Demo" }).waitFor({ timeout: 15000 });
  assert.deepEqual(requests.filter((url) => /demo\.swf/.test(url)), [`${server.url}media/demo.swf`]);
  assert.deepEqual(await logLines(page), ["item Demo", "ready"]);
  await page.locator("#player-host .tovi-player.is-playing brelvin-player").waitFor();
  assert.deepEqual(errors, []);
});

test("chosen files replace the player, and its events are logged newest first", async () => {
  const { page } = await pageWith(demoMarkup, "demo-DH8pNah1.js");
  await page.locator("#player-host .tovi-player").waitFor();
  await page.setInputFiles("#file", { name: "clip.mp4", mimeType: "video/mp4", buffer: clip });
  await page.locator("#log", { hasText: "item clip.mp4" }).waitFor();
  assert.deepEqual((await logLines(page)).slice(0, 2), ["item clip.mp4", "ready"]);
  assert.equal(await page.locator("#player-host .tovi-player").count(), 1);
  assert.match(await video(page).getAttribute("src") ?? "", /^blob:/);

  // An FLV the shell cannot try: the probe, the transcode notice and the error, in that order.
  const screen = Buffer.from(makeFlvSample(3, 2));
  await page.setInputFiles("#file", { name: "screen.flv", mimeType: "video/x-flv", buffer: screen });
  await page.locator("#log", { hasText: "needs-transcode" }).waitFor();
  const [error, notice, probe] = await logLines(page);
  assert.equal(error, "error Screen 无法直接播放，需要转码。");
  assert.equal(notice, "needs-transcode");
  assert.match(probe, /^probe \{/);
  const { webCodecsH264, ...verdict } = JSON.parse(probe.slice("probe ".length));
  assert.equal(typeof webCodecsH264, "boolean");
  assert.deepEqual(verdict, {
    kind: "flv", video: "Screen", audio: "MP3", videoCodecId: 3, audioCodecId: 2, h264: false,
    canPreview: false, reason: "Screen 无法直接播放，需要转码。",
  });
});

test("the log keeps the newest 12 lines", async () => {
  const { page } = await pageWith(demoMarkup, "demo-DH8pNah1.js");
  await page.locator("#player-host .tovi-player").waitFor();
  for (let n = 1; n <= 7; n++) {
    await page.setInputFiles("#file", { name: `clip-${n}.mp4`, mimeType: "video/mp4", buffer: clip });
    await page.locator("#log", { hasText: `item clip-${n}.mp4` }).waitFor();
  }
  const lines = await logLines(page);
  assert.equal(lines.length, 12);
  assert.deepEqual(lines.slice(0, 4), ["item clip-7.mp4", "ready", "item clip-6.mp4", "ready"]);
});

test("the buttons drive the player, and destroy removes it", async () => {
  const { page, errors } = await pageWith(demoMarkup, "demo-DH8pNah1.js");
  await page.locator("#player-host .tovi-player").waitFor();
  await page.setInputFiles("#file", { name: "clip.mp4", mimeType: "video/mp4", buffer: clip });
  const playing = () => page.waitForFunction(() => {
    const v = document.querySelector<HTMLVideoElement>("#player-host video");
    return !!v && !v.paused && v.currentTime > 0.2;
  });
  await playing();
  await page.click("#pause");
  assert.equal(await video(page).evaluate((v: HTMLVideoElement) => v.paused), true);
  await page.click("#play");
  await playing();
  await page.click("#stop");
  assert.deepEqual(await video(page).evaluate((v: HTMLVideoElement) => [v.paused, v.currentTime]), [true, 0]);
  await page.click("#replay");
  await playing();
  await page.click("#destroy");
  assert.equal(await page.locator("#player-host .tovi-player").count(), 0);
  // With no player left the buttons do nothing.
  await page.click("#play");
  assert.deepEqual(errors, []);
});
