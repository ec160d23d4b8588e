// The demo page in Chromium, served and opened from disk: the runtime's page
// object, the one 640 x 360 player fed with the embedded movie (so demo.swf is
// never fetched), and runtime files read from disk for a file: page, or taken
// from the module table where the browser refuses disk reads.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser, Page } from "playwright-core";
import { buildDir, launchBrowser, saveScreenshot, startPageServer, type RunningServer } from "../harness.ts";

let browser: Browser;
let server: RunningServer;
let onDisk: string;

before(async () => {
  server = await startPageServer();
  browser = await launchBrowser(["--allow-file-access-from-files"]);
  onDisk = mkdtempSync(join(tmpdir(), "vantreo-demo-page-"));
  // What the demo page and a package beside it need, not the whole page tree.
  // Without the module table, so the runtime's files are read from disk.
  for (const name of ["index.html", "open-boot.js", "vorureduvi.js", "vorureduvi.css", "runtime", "media"]) {
    cpSync(join(buildDir, "pages", name), join(onDisk, name), { recursive: true, filter: (from) => !from.endsWith("wasm-inline.js") });
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(onDisk, { recursive: true, force: true });
});

// Opens the page and lists every address it asks for.
async function openDemo(url: string): Promise<{ page: Page; requests: string[]; consoleErrors: string[] }> {
  const requests: string[] = [];
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const consoleErrors: string[] = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => consoleErrors.push(String(error)));
  await page.goto(url);
  await page.locator("#player .tovi-player").waitFor();
  return { page, requests, consoleErrors };
}

async function checkDemoPlayer(page: Page, requests: string[]): Promise<void> {
  const config = await page.evaluate(() => (window as { BrelvinPlayer?: { config?: object } }).BrelvinPlayer?.config);
  assert.deepEqual(config, {
    polyfills: false, favorFlash: false, publicPath: "./runtime/", splashScreen: false, contextMenu: "off",
    letterbox: "fullscreen", scale: "showAll", forceScale: true, openUrlMode: "deny", allowScriptAccess: false,
    allowNetworking: "all", backgroundExecutionMode: "mainThread",
  });
  assert.equal(await page.evaluate(() => (window as { BRELVIN_RUNTIME?: string }).BRELVIN_RUNTIME), "./runtime/");
  assert.equal(await page.locator("#player .tovi-player").count(), 1);
  const box = await page.locator("#player .tovi-player").boundingBox();
  assert.deepEqual([box?.width, box?.height], [640, 360]);
  // The preload scanner may ask for vorureduvi.js first; running order is the document's.
  const loaded = new Set(requests.map((url) => url.replace(/^.*?\/(runtime\/[^?]+|vorureduvi\.js|open-boot\.js).*$/, "$1")));
  for (const name of ["open-boot.js", "runtime/wasm-inline.js", "runtime/engine.js", "vorureduvi.js"]) {
    assert.ok(loaded.has(name), `${name} is loaded`);
  }
  assert.ok(!requests.some((url) => /demo\.swf/.test(url)), "the embedded bytes are used, demo.swf is never fetched");
}

test("served, the page boots the runtime set-up and one 640 x 360 player from the embedded movie", async () => {
  const { page, requests, consoleErrors } = await openDemo(server.url);
  await checkDemoPlayer(page, requests);
  assert.equal(await page.title(), "Brelvin Flash Web Player");
  assert.deepEqual(consoleErrors, []);
  await saveScreenshot(page, "demo-page");
});

test("opened from disk, the page's fetch reads runtime files from disk", async () => {
  const { page, requests, consoleErrors } = await openDemo(pathToFileURL(join(onDisk, "index.html")).href);
  await checkDemoPlayer(page, requests);
  // The runtime's WebAssembly came through a disk read, and the movie runs.
  await page.locator("#player .tovi-player.is-playing brelvin-player").waitFor({ timeout: 15000 });
  assert.ok(requests.some((url) => url.startsWith("file:") && url.includes("/runtime/brelvin.wasm")));
  assert.deepEqual(consoleErrors, []);
  const wasm = [...readFileSync(join(onDisk, "runtime/brelvin.wasm"))];
  const answer = await page.evaluate(async () => {
    const response = await fetch("./runtime/brelvin.wasm?v=22", { headers: { Range: "bytes=0-3" } });
    return { status: response.status, type: response.headers.get("Content-Type"), bytes: [...new Uint8Array(await response.arrayBuffer())] };
  });
  assert.deepEqual(answer, { status: 200, type: "application/wasm", bytes: wasm });
  const missing = await page.evaluate(() => fetch("./runtime/wasm-inline.js").then(() => "read", (error: Error) => error.message));
  assert.equal(missing, "无法读取 ./runtime/wasm-inline.js");
});

test("opened from disk in a browser that refuses disk reads, the module table boots the runtime and the movie plays", async () => {
  const stock = await launchBrowser();
  const folder = mkdtempSync(join(tmpdir(), "vantreo-demo-stock-"));
  try {
    for (const name of ["index.html", "open-boot.js", "vorureduvi.js", "vorureduvi.css", "runtime", "media"]) {
      cpSync(join(buildDir, "pages", name), join(folder, name), { recursive: true });
    }
    const page = await (await stock.newContext()).newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(pathToFileURL(join(folder, "index.html")).href);
    await page.locator("#player .tovi-player.is-playing brelvin-player").waitFor({ timeout: 15000 });
    await page.waitForFunction(() => {
      const canvas = document.querySelector("brelvin-player")!.shadowRoot!.querySelector("canvas")!;
      return canvas.width > 1 && (document.querySelector("brelvin-player") as unknown as { framesPainted: number }).framesPainted > 0;
    }, undefined, { timeout: 15000 });
    assert.deepEqual(errors, []);
  } finally {
    await stock.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
