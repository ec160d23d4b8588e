// A built package played in Chromium: served by a plain web server (one
// download of the compressed runtime answers both runtime addresses) and
// opened straight from disk (the SWF comes from the local bytes table).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser, Page } from "playwright-core";
import { buildDir, launchBrowser, newPage, saveScreenshot, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { fileHost } from "./file-host.ts";
import { dropNamed, runBuild, waitForDemoMovie, waitForVideoPlaying } from "./package-files.ts";
import { openShell } from "./shell-page.ts";

let server: RunningServer;
let browser: Browser;
let folder: string;

before(async () => {
  const mp4 = await makeMedia("package/clip.mp4",
    ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"]);
  server = await startPageServer();
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), "vantreo-played-package-"));
  const fixtures = await startFixtureServer(join(mp4, ".."));
  const files = fileHost();
  const { page } = await openShell(browser, server.url, {
    host: { default_output_dir: folder }, commands: files.commands, storage: {},
  });
  await page.route("**/demo.swf", (route) => route.fulfill({ body: readFileSync(join(buildDir, "pages/media/demo.swf")) }));
  await dropNamed(page, fixtures.url, [["clip.mp4", "clip.mp4"], ["demo.swf", "demo.swf"]]);
  await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 2);
  await page.evaluate(() => {
    const box = document.getElementById("autoplay") as HTMLInputElement;
    box.checked = true;
    box.dispatchEvent(new Event("change"));
  });
  await runBuild(page);
  assert.equal(await page.textContent("#status-text"), "Player saved.");
  await page.context().close();
  await fixtures.stop();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(folder, { recursive: true, force: true });
});

async function next(page: Page): Promise<void> {
  await page.locator('#player [aria-label="Next"], #player [title="Next"]').first().click({ force: true });
}

test("served by a web server: the MP4 plays, then the SWF, with one runtime download for both addresses", async () => {
  const served = await startFixtureServer(folder);
  try {
    const { page, consoleErrors } = await newPage(browser);
    const requests: string[] = [];
    page.on("request", (request) => requests.push(new URL(request.url()).pathname));
    await page.goto(`${served.url}player.html`);
    await waitForVideoPlaying(page);
    await next(page);
    await waitForDemoMovie(page);
    await saveScreenshot(page, "package-served-swf");
    const answers = await page.evaluate(async () => {
      const sizes = [];
      for (const address of ["./runtime/brelvin.wasm", "./runtime/brelvin.wasm.gz?v=2"]) {
        const bytes = new Uint8Array(await (await fetch(address)).arrayBuffer());
        sizes.push([bytes.length, bytes[0], bytes[1], bytes[2], bytes[3]]);
      }
      return sizes;
    });
    const plainSize = readFileSync(join(buildDir, "pages/runtime/brelvin.wasm")).length;
    assert.deepEqual(answers, [[plainSize, 0, 0x61, 0x73, 0x6d], [plainSize, 0, 0x61, 0x73, 0x6d]], "both are the plain runtime");
    assert.deepEqual(requests.filter((path) => path.includes("brelvin.wasm")), ["/runtime/brelvin.wasm.gz"]);
    assert.ok(!requests.includes("/runtime/local-bytes.js"), "a served page doesn't load the table");
    assert.deepEqual(consoleErrors, []);
    await page.context().close();
  } finally {
    await served.stop();
  }
});

test("opened from disk: the MP4 plays as plain video, the SWF from the local bytes table, HEAD answers 200", async () => {
  const { page, consoleErrors } = await newPage(browser);
  await page.goto(pathToFileURL(join(folder, "player.html")).href);
  await waitForVideoPlaying(page);
  await next(page);
  await waitForDemoMovie(page);
  await saveScreenshot(page, "package-disk-swf");
  const state = await page.evaluate(async () => {
    const table = (window as unknown as { BRELVIN_BYTES: Record<string, string> }).BRELVIN_BYTES;
    const keys = Object.keys(table);
    const head = (await fetch("./no/such/file.bin", { method: "HEAD" })).status;
    // A name the page asks for in its escaped form; plain bytes under the runtime's key.
    table["media/my clip.swf"] = btoa("named");
    table["brelvin.wasm.gz"] = btoa("plain");
    const texts: string[] = [];
    for (const address of ["media/my%20clip.swf?x=1", "C:\\pkg\\media\\my clip.swf", new URL("runtime/brelvin.wasm", location.href).href]) {
      texts.push(new TextDecoder().decode(await (await fetch(address)).arrayBuffer()));
    }
    return { keys, head, texts };
  });
  assert.deepEqual(state.keys, ["media/demo.swf", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  assert.equal(state.head, 200);
  assert.deepEqual(state.texts, ["named", "named", "plain"]);
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});
