// "Build Player" in Chromium with the host's file writing carried out by the
// test: the package's files for an empty list, media files, a converted file,
// a stream address, an SWF ad and an awkward title; the steps' percentages;
// both path separators; a write that fails halfway.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import type { Browser } from "playwright-core";
import { buildDir, fixturesDir, launchBrowser, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { diskFullText, fileHost } from "./file-host.ts";
import { dropNamed, localBytes, packageFiles, percentages, readText, runBuild } from "./package-files.ts";
import { openShell, type HostAnswers } from "./shell-page.ts";

let server: RunningServer;
let fixtures: RunningServer;
let browser: Browser;
const scratch: string[] = [];
const fixtureDir = join(fixturesDir, "package");
const pageTree = join(buildDir, "pages");

before(async () => {
  mkdirSync(fixtureDir, { recursive: true });
  const pattern = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1"];
  await makeMedia("package/clip.mp4", [...pattern, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"]);
  await makeMedia("package/clip.flv", [...pattern, "-c:v", "flv1", "-an"]);
  await makeMedia("package/clip.avi", [...pattern, "-c:v", "mpeg4", "-an"]);
  copyFileSync(join(pageTree, "media/demo.swf"), join(fixtureDir, "demo.swf"));
  // Larger than one piece of a write, so it goes to the host in several.
  writeFileSync(join(fixtureDir, "big.mp4"), randomBytes(13 * 1024 * 1024));
  server = await startPageServer();
  fixtures = await startFixtureServer(fixtureDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixtures?.stop();
  await server?.stop();
  for (const dir of scratch) rmSync(dir, { recursive: true, force: true });
});

function outputFolder(): string {
  const dir = mkdtempSync(join(tmpdir(), "vantreo-package-"));
  scratch.push(dir);
  return dir;
}

async function openBuilder(folder: string, failOn?: (path: string) => boolean, host: HostAnswers = {}) {
  const files = fileHost(failOn);
  const shell = await openShell(browser, server.url, {
    host: { default_output_dir: folder, ...host }, commands: files.commands, storage: {},
  });
  return { ...shell, files };
}

const runtimeFiles = ["runtime/.htaccess", "runtime/brelvin.wasm.gz", "runtime/core.brelvin.js", "runtime/engine.js",
  "runtime/flv-shell.swf", "runtime/local-bytes.js", "runtime/wasm-inline.js"];
// The listed names and the disk boot table beside them.
const runtimeNames: string[] = [...JSON.parse(readFileSync(join(pageTree, "runtime-files.json"), "utf8")), "wasm-inline.js"];
// After step k of N the bar shows k × 100 ÷ N, rounded; 0 before the first.
const stepPercentages = (media: number) => {
  const steps = 2 + media + runtimeNames.length + 2 + 2;
  return [0, ...Array.from({ length: steps }, (_, k) => Math.round(((k + 1) * 100) / steps))];
};
const fixture = (name: string) => readFileSync(join(fixtureDir, name));

test("an empty list builds the whole package with an empty playlist", async () => {
  const folder = outputFolder();
  const { page, consoleErrors } = await openBuilder(folder);
  const statuses = await runBuild(page);
  assert.deepEqual(packageFiles(folder), ["player.html", "playlist.json", ...runtimeFiles, "vorureduvi.css", "vorureduvi.js"]);
  assert.deepEqual(percentages(statuses), stepPercentages(0));
  assert.ok(statuses.includes("Compressing the runtime..."));
  const config = JSON.parse(readText(folder, "playlist.json"));
  assert.equal(config.version, "1.0");
  assert.deepEqual(config.playlist, []);
  assert.deepEqual(Object.keys(config.settings), ["autoplay", "loop", "controls", "autoHide", "showPlaylist", "showFile",
    "showUrl", "showRepeatOne", "showRepeatList", "showSkin", "volume", "skin", "palette", "accent", "watermark",
    "centerPlay", "ads", "mode"]);
  assert.ok(!readText(folder, "playlist.json").endsWith("\n"));
  const plainRuntime = readFileSync(join(pageTree, "runtime/brelvin.wasm"));
  assert.ok(gunzipSync(readFileSync(join(folder, "runtime/brelvin.wasm.gz"))).equals(plainRuntime));
  const table = localBytes(folder);
  assert.deepEqual(table.map(([key]) => key), ["brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  assert.ok(gunzipSync(table[0][1]).equals(plainRuntime));
  assert.ok(table[1][1].equals(readFileSync(join(pageTree, "runtime/flv-shell.swf"))));
  assert.equal(readText(folder, "runtime/.htaccess"), readText(join(import.meta.dirname, "fixtures"), "htaccess"));
  assert.ok(readFileSync(join(folder, "vorureduvi.js")).equals(readFileSync(join(pageTree, "vorureduvi.js"))));
  assert.equal(await page.textContent("#output-file"), `Saved to ${folder}`);
  assert.equal(await page.textContent("#status-text"), "Player saved.");
  assert.ok(await page.locator("#build-progress.is-done").count());
  assert.ok(await page.locator("#open-output.is-ready").count());
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("three media files, a stream and a title holding </script>: a step per file, media embedded by kind", async () => {
  const folder = outputFolder();
  const { page } = await openBuilder(folder);
  await dropNamed(page, fixtures.url, [["clip.mp4", "</script>.mp4"], ["demo.swf", "demo.swf"], ["clip.flv", "clip.flv"]]);
  await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 3);
  await page.click("#page-url");
  await page.fill("#url-input", "https://streams.example/live/index.m3u8");
  await page.click("#btn-add-url");
  await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 4);
  const statuses = await runBuild(page);
  assert.deepEqual(percentages(statuses), stepPercentages(3));
  // A name can't reach outside media/: its slash becomes "_".
  assert.deepEqual(packageFiles(folder).filter((f) => f.startsWith("media/")),
    ["media/<_script>.mp4", "media/clip.flv", "media/demo.swf"]);
  assert.ok(readFileSync(join(folder, "media/<_script>.mp4")).equals(fixture("clip.mp4")));
  const config = JSON.parse(readText(folder, "playlist.json"));
  assert.deepEqual(config.playlist, [
    { title: "</script>.mp4", type: "video", url: "media/<_script>.mp4" },
    { title: "demo.swf", type: "swf", url: "media/demo.swf" },
    { title: "clip.flv", type: "flv", url: "media/clip.flv" },
    { title: "Live", type: "hls", url: "https://streams.example/live/index.m3u8" },
  ]);
  const table = localBytes(folder);
  assert.deepEqual(table.map(([key]) => key), ["media/demo.swf", "media/clip.flv", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  assert.ok(table[0][1].equals(fixture("demo.swf")) && table[1][1].equals(fixture("clip.flv")));
  const html = readText(folder, "player.html");
  assert.equal(html.split("</script>").length - 1, 3, "only the three script elements end in the page");
  assert.ok(html.includes('"title":"\\u003c/script>.mp4"'));
  assert.deepEqual(JSON.parse(/config: (\{.*\}) \}\);/.exec(html)![1]), config, "the inline configuration is playlist.json's");
  await page.context().close();
});

test("a converted file and an SWF ad go under media/", async () => {
  const folder = outputFolder();
  const { page } = await openBuilder(folder);
  await page.setInputFiles("#files", join(fixtureDir, "clip.avi"));
  await page.waitForFunction(() => document.querySelector("#media-rows tr td")?.textContent === "clip.mp4", null, { timeout: 120_000 });
  await page.evaluate(() => {
    const kind = document.getElementById("ad-kind") as HTMLSelectElement;
    kind.value = "swf";
    kind.dispatchEvent(new Event("change"));
  });
  await page.setInputFiles("#ad-file", { name: "ad.swf", mimeType: "application/x-shockwave-flash", buffer: fixture("demo.swf") });
  const statuses = await runBuild(page);
  assert.deepEqual(percentages(statuses), stepPercentages(2), "the ad file is a step of its own");
  assert.deepEqual(packageFiles(folder).filter((f) => f.startsWith("media/")), ["media/ad.swf", "media/clip.mp4"]);
  const config = JSON.parse(readText(folder, "playlist.json"));
  assert.deepEqual(config.playlist, [{ title: "clip.avi", type: "video", url: "media/clip.mp4" }]);
  assert.equal(config.settings.ads[0].url, "media/ad.swf");
  assert.deepEqual(localBytes(folder).map(([key]) => key), ["media/ad.swf", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  await page.context().close();
});

test("without the runtime list the package holds the loader and the FLV shell only", async () => {
  const folder = outputFolder();
  const { page } = await openBuilder(folder);
  await page.route("**/runtime-files.json", (route) => route.fulfill({ status: 404, body: "" }));
  await runBuild(page);
  assert.deepEqual(packageFiles(folder).filter((f) => f.startsWith("runtime/")),
    ["runtime/.htaccess", "runtime/engine.js", "runtime/flv-shell.swf", "runtime/local-bytes.js"]);
  assert.deepEqual(localBytes(folder).map(([key]) => key), ["runtime/flv-shell.swf"]);
  await page.context().close();
});

test("a folder with a backslash gives backslashes throughout; one without keeps slashes", async () => {
  for (const [folder, expected] of [
    ["D:\\Out\\", "D:\\Out\\runtime\\engine.js"],
    ["C:/out/", "C:/out/runtime/engine.js"],
  ]) {
    const { page, hostCalls } = await openShell(browser, server.url, {
      host: { default_output_dir: folder, write_file: null }, storage: {},
    });
    await runBuild(page);
    const paths = (await hostCalls()).filter((c) => c.name === "write_file").map((c) => (c.args as { path: string }).path);
    assert.ok(paths.includes(expected), `${expected} among ${paths.join(", ")}`);
    await page.context().close();
  }
});

test("a file of several pieces arrives whole and in order, as raw bytes beside its handle", async () => {
  const folder = outputFolder();
  const { page, hostCalls } = await openBuilder(folder);
  await dropNamed(page, fixtures.url, [["big.mp4", "big.mp4"]]);
  await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 1);
  await runBuild(page);
  assert.equal(await page.textContent("#status-text"), "Player saved.");
  assert.ok(readFileSync(join(folder, "media/big.mp4")).equals(fixture("big.mp4")));
  const calls = await hostCalls();
  const opened = calls.findIndex((c) => c.name === "write_file_open" && String((c.args as { path: string }).path).endsWith("big.mp4"));
  const appends = calls.slice(opened + 1, opened + 5);
  assert.deepEqual(appends.map((c) => [c.name, Object.keys(c.args as object)]), Array(4).fill(["write_file_append", ["handle"]]));
  assert.equal(calls[opened + 5].name, "write_file_commit");
  await page.context().close();
});

test("a write failing halfway leaves no partial file under its name and says which file failed", async () => {
  const folder = outputFolder();
  const { page, hostCalls } = await openBuilder(folder, (path) => path.endsWith("big.mp4"));
  await dropNamed(page, fixtures.url, [["big.mp4", "big.mp4"]]);
  await page.waitForFunction(() => document.querySelectorAll("#media-rows tr").length === 1);
  const statuses = await runBuild(page);
  assert.equal(await page.textContent("#status-text"), `Could not write media/big.mp4: ${diskFullText}`);
  assert.deepEqual(packageFiles(folder), ["player.html", "playlist.json"], "files before the failure stay, nothing else");
  assert.ok(!existsSync(join(folder, "media/big.mp4")));
  assert.ok((await hostCalls()).some((c) => c.name === "write_file_discard"));
  assert.deepEqual(percentages(statuses), stepPercentages(1).slice(0, 3), "the third step fails; the bar keeps its last value");
  assert.equal(await page.locator("#build-progress.is-done").count(), 0);
  assert.equal(await page.textContent("#output-file"), "", "the hint is not changed");
  assert.equal(await page.isEnabled("#btn-build"), true);
  await page.context().close();
});
