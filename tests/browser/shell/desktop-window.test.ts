// The builder page in the real desktop host's window under Xvfb: its language
// comes from the host's language files and its theme survives a restart.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { pathToFileURL } from "node:url";
import { buildDir, launchBrowser, newPage } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { localBytes, packageFiles, waitForDemoMovie } from "./package-files.ts";

const hostBinary = join(buildDir, "bin/vantreo-test-host");
const probeSources = join(import.meta.dirname, "host-pages");

async function waitFor<T>(what: string, probe: () => T | undefined, boundMs = 30_000): Promise<T> {
  const end = Date.now() + boundMs;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(100);
  }
}

let xvfb: ChildProcess;
let display = "";
before(async () => {
  for (let n = 420 + Math.floor(Math.random() * 60); n < 600; n += 1) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], { stdio: "ignore" });
    try {
      await waitFor("the X server", () => (existsSync(`/tmp/.X11-unix/X${n}`) ? true : undefined), 10_000);
      display = `:${n}`;
      return;
    } catch {
      xvfb.kill();
    }
  }
  throw new Error("no free X display");
});
after(() => { xvfb?.kill(); });

// One run of the host on the probe page; resolves with the page's report once
// the page has closed the window and the host has ended.
async function runProbe(home: string, query: string): Promise<Record<string, Record<string, unknown>>> {
  const report = join(home, `report-${Date.now()}.json`);
  const pages = join(home, "pages");
  mkdirSync(pages, { recursive: true });
  for (const name of readdirSync(probeSources)) copyFileSync(join(probeSources, name), join(pages, name));
  const start = `test/builder-probe.html?report=${encodeURIComponent(report)}&${query}`;
  const host = spawn(hostBinary, ["--pages", pages, "--start", start, "--opener-log", join(home, "opener.log")], {
    cwd: home,
    env: { PATH: process.env.PATH, HOME: home, DISPLAY: display },
    stdio: "ignore",
  });
  let code: number | null | undefined;
  const exited = new Promise<void>((done) => host.on("exit", (c) => { code = c; done(); }));
  try {
    // A whole package build on a loaded two-core machine takes tens of
    // seconds; the bound only keeps a hung window from holding the suite.
    await waitFor("the window to close", () => (code !== undefined ? true : undefined), 150_000);
    assert.equal(code, 0);
    return JSON.parse(readFileSync(report, "utf8"));
  } finally {
    host.kill();
    await exited;
  }
}

test("the builder takes its language from the host's files and keeps its theme across a restart", async () => {
  const home = mkdtempSync(join(tmpdir(), "vantreo-builder-"));
  try {
    const data = join(home, ".config/vantreo");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "ui_locale"), "zh\n");
    writeFileSync(join(data, "ui_locale_pending"), "en");

    const first = await runProbe(home, "action=dark");
    assert.deepEqual(first.atStart, {
      lang: "en", lightTheme: true, storedTheme: "light", storedLang: null, mediaTab: "Media",
      checked: ["theme-light", "lang-en"], bridge: "object",
    }, "the pending language is taken once");
    assert.equal(existsSync(join(data, "ui_locale_pending")), false);
    assert.deepEqual(first.afterDark, { ...first.atStart, lightTheme: false, storedTheme: "dark", checked: ["theme-dark", "lang-en"] });

    const second = await runProbe(home, "action=none");
    assert.deepEqual(second.atStart, {
      lang: "zh-CN", lightTheme: false, storedTheme: "dark", storedLang: null, mediaTab: "媒体",
      checked: ["theme-dark", "lang-zh"], bridge: "object",
    }, "then the stored host language; the theme from the last run");
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("an AVI dropped on the list is converted inside the desktop window's web view", async () => {
  const home = mkdtempSync(join(tmpdir(), "vantreo-builder-"));
  try {
    const avi = await makeMedia("shell/clip.avi", [
      "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050", "-t", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
    ]);
    mkdirSync(join(home, "pages"), { recursive: true });
    copyFileSync(avi, join(home, "pages/clip.avi"));
    const run = await runProbe(home, "action=drop&drop=clip.avi");
    assert.deepEqual(run.afterDrop, { rows: [["clip.mp4", "video", "Converted to MP4"]], videoWidth: 160, duration: 1 });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("Build Player in the desktop window writes a whole package that plays from disk in Chromium", async () => {
  const home = mkdtempSync(join(tmpdir(), "vantreo-builder-"));
  try {
    mkdirSync(join(home, "pages"), { recursive: true });
    // Larger than one piece of a write, so it reaches the host in several.
    const big = Buffer.alloc(9 * 1024 * 1024 + 5);
    for (let i = 0; i < big.length; i++) big[i] = (i * 7 + (i >> 12)) & 0xff;
    writeFileSync(join(home, "pages/big.mp4"), big);
    copyFileSync(join(buildDir, "pages/media/demo.swf"), join(home, "pages/demo.swf"));
    const run = await runProbe(home, "action=build&drop=big.mp4,demo.swf");
    // Without user folders the host puts its output folder in the current one.
    const folder = join(home, "Vantreo_Output");
    assert.deepEqual(run.afterBuild, { status: "Player saved.", hint: `Saved to ${folder}`, done: true });
    assert.deepEqual(packageFiles(folder), ["media/big.mp4", "media/demo.swf", "player.html", "playlist.json",
      "runtime/.htaccess", "runtime/brelvin.wasm.gz", "runtime/core.brelvin.js", "runtime/engine.js", "runtime/flv-shell.swf",
      "runtime/local-bytes.js", "runtime/wasm-inline.js", "vorureduvi.css", "vorureduvi.js"], "the whole package and no temporary file");
    assert.ok(readFileSync(join(folder, "media/big.mp4")).equals(big));
    assert.deepEqual(localBytes(folder).map(([key]) => key), ["media/demo.swf", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
    const browser = await launchBrowser();
    try {
      const { page, consoleErrors } = await newPage(browser);
      await page.goto(pathToFileURL(join(folder, "player.html")).href);
      await page.locator('#player [aria-label="Next"], #player [title="Next"]').first().click({ force: true });
      await page.locator("#player .tovi-bigplay").first().click({ force: true }).catch(() => undefined);
      await waitForDemoMovie(page);
      assert.deepEqual(consoleErrors.filter((e) => !/big\.mp4|media resource/i.test(e)), []);
    } finally {
      await browser.close();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
