// The web builder page in Chromium: its queue and live addresses, the
// language switch, the zip archive it downloads, and that archive unzipped,
// served over loopback and opened from disk; a phone-sized viewport.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser, Page } from "playwright-core";
import { buildDir, launchBrowser, newPage, saveScreenshot, startFixtureServer, startPageServer, type RunningServer } from "../harness.ts";
import { makeMedia } from "../media.ts";
import { localBytes, waitForDemoMovie, waitForVideoPlaying } from "../shell/package-files.ts";

let server: RunningServer;
let browser: Browser;
const scratch: string[] = [];
const media: Record<string, string> = {};
const demoSwf = join(buildDir, "pages/media/demo.swf");

before(async () => {
  const pattern = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "4"];
  media.mp4 = await makeMedia("package/clip.mp4", [...pattern, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-an"]);
  media.avi = await makeMedia("package/clip.avi", [...pattern, "-c:v", "mpeg4", "-an"]);
  server = await startPageServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  for (const dir of scratch) rmSync(dir, { recursive: true, force: true });
});

async function openBuilder(viewport = { width: 1280, height: 800 }) {
  const opened = await newPage(browser, viewport);
  await opened.page.goto(new URL("builder/index.html", server.url).href);
  await opened.page.waitForSelector("#preview .tovi-player", { state: "attached" });
  return opened;
}

const queueRows = (page: Page) => page.locator("#queue .queue-item").evaluateAll((items) => items.map((item) => ({
  title: (item.querySelector(".queue-field") as HTMLInputElement).value,
  note: item.querySelector(".queue-note")?.textContent,
})));

async function setChecked(page: Page, id: string, on: boolean): Promise<void> {
  await page.evaluate(([id, on]) => {
    const box = document.getElementById(id as string) as HTMLInputElement;
    box.checked = on as boolean;
    box.dispatchEvent(new Event("change"));
  }, [id, on] as const);
}

// Builds, saves the download and unzips it; answers the folder and the archive's listing.
async function buildArchive(page: Page): Promise<{ folder: string; listing: string[]; methods: string }> {
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 120_000 }), page.click("#export")]);
  assert.equal(download.suggestedFilename(), "vorureduvi-package.zip");
  const folder = mkdtempSync(join(tmpdir(), "vantreo-zip-"));
  scratch.push(folder);
  const archive = join(folder, "package.zip");
  await download.saveAs(archive);
  const listing = execFileSync("zipinfo", ["-1", archive], { encoding: "utf8" }).trim().split("\n");
  const methods = execFileSync("zipinfo", ["-m", archive], { encoding: "utf8" });
  execFileSync("unzip", ["-q", archive, "-x", "media/", "-d", join(folder, "unzipped")]);
  await page.waitForFunction(() => !(document.getElementById("export") as HTMLButtonElement).disabled);
  return { folder: join(folder, "unzipped"), listing, methods };
}

test("an empty queue gives the whole package, stored, with an empty media folder", async () => {
  const { page, consoleErrors } = await openBuilder();
  const { folder, listing, methods } = await buildArchive(page);
  assert.deepEqual(listing, ["player.html", "playlist.json", "runtime/", "runtime/.htaccess", "media/", "runtime/engine.js",
    "runtime/core.brelvin.js", "runtime/brelvin.wasm.gz", "runtime/flv-shell.swf", "runtime/wasm-inline.js",
    "runtime/local-bytes.js", "vorureduvi.js", "vorureduvi.css"]);
  assert.doesNotMatch(methods, /defN|defX|defF|defS/, "no entry is compressed");
  assert.deepEqual(JSON.parse(readFileSync(join(folder, "playlist.json"), "utf8")).playlist, []);
  assert.deepEqual(localBytes(folder).map(([key]) => key), ["playlist.json", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  const html = readFileSync(join(folder, "player.html"), "utf8");
  assert.ok(html.includes('VoruReduvi.create({ container: "#player", config: "./playlist.json" });'));
  assert.equal(await page.textContent("#snippet"), html, "the embed code is the page's text");
  assert.equal(await page.textContent("#transcode-note"), "vorureduvi-package.zip is ready.");
  assert.deepEqual(consoleErrors, []);
  await page.context().close();
});

test("queue: same-name files share an entry, only the SWF is embedded; live addresses; notes keep their language", async () => {
  const { page } = await openBuilder();
  const swf = readFileSync(demoSwf);
  await page.setInputFiles("#files", [
    { name: "clip.mp4", mimeType: "video/mp4", buffer: Buffer.from("an earlier file of the same name") },
    { name: "demo.swf", mimeType: "application/x-shockwave-flash", buffer: swf },
  ]);
  await page.setInputFiles("#files", media.mp4);
  await page.waitForFunction(() => document.querySelectorAll("#queue .queue-item").length === 3);
  assert.equal(await page.textContent("#file-name"), "clip.mp4");
  for (const [typed, status] of [["   ", ""], ["RTMP://example.com/live", "Browsers cannot play RTMP. Use an HLS .m3u8 address."]]) {
    await page.evaluate(() => { document.getElementById("transcode-note")!.textContent = ""; });
    await page.locator("details.extra > summary").click();
    await page.fill("#live-url", typed);
    await page.click("#add-live");
    assert.equal(await page.textContent("#transcode-note"), status);
    assert.equal(await page.locator("#queue .queue-item").count(), 3, `"${typed}" adds nothing`);
    await page.locator("details.extra > summary").click();
  }
  await page.locator("details.extra > summary").click();
  await page.fill("#live-url", "https://streams.example/live/index.m3u8");
  await page.click("#add-live");
  assert.deepEqual(await queueRows(page), [
    { title: "clip.mp4", note: "Waiting" }, { title: "demo.swf", note: "Waiting" }, { title: "clip.mp4", note: "Waiting" },
    { title: "Live", note: "HLS" },
  ]);
  await page.click("#lang-zh");
  assert.equal(await page.textContent("#queue .queue-remove"), "删除");
  assert.equal(await page.getAttribute("#queue .queue-field:nth-child(2)", "placeholder"), "封面 URL");
  assert.equal((await queueRows(page))[0].note, "Waiting", "notes keep the language they were made in");
  assert.equal(await page.evaluate(() => localStorage.getItem("brelvin-builder-lang")), "zh");
  await page.click("#lang-en");
  const { folder, listing } = await buildArchive(page);
  assert.deepEqual(listing.filter((name) => name.startsWith("media/")), ["media/", "media/clip.mp4", "media/demo.swf"]);
  assert.ok(readFileSync(join(folder, "media/clip.mp4")).equals(readFileSync(media.mp4)), "the later file's bytes");
  assert.deepEqual(localBytes(folder).map(([key]) => key), ["playlist.json", "media/demo.swf", "brelvin.wasm.gz", "runtime/flv-shell.swf"]);
  const config = JSON.parse(readFileSync(join(folder, "playlist.json"), "utf8"));
  assert.deepEqual(config.playlist.map((entry: { url: string }) => entry.url),
    ["media/clip.mp4", "media/demo.swf", "media/clip.mp4", "https://streams.example/live/index.m3u8"]);
  await page.context().close();
});

test("the unzipped archive plays served over loopback and opened from disk", async () => {
  const { page } = await openBuilder();
  await page.setInputFiles("#files", [{ name: "clip.mp4", mimeType: "video/mp4", buffer: readFileSync(media.mp4) }, { name: "demo.swf", mimeType: "application/x-shockwave-flash", buffer: readFileSync(demoSwf) }]);
  await page.waitForFunction(() => document.querySelectorAll("#queue .queue-item").length === 2);
  await setChecked(page, "autoplay", true);
  const { folder } = await buildArchive(page);
  await page.context().close();
  const served = await startFixtureServer(folder);
  try {
    const played = await newPage(browser);
    await played.page.goto(`${served.url}player.html`);
    await waitForVideoPlaying(played.page);
    await played.page.locator('#player [aria-label="Next"], #player [title="Next"]').first().click({ force: true });
    await waitForDemoMovie(played.page);
    assert.deepEqual(played.consoleErrors, []);
    await played.page.context().close();
  } finally {
    await served.stop();
  }
  const fromDisk = await newPage(browser);
  await fromDisk.page.goto(pathToFileURL(join(folder, "player.html")).href);
  await waitForVideoPlaying(fromDisk.page);
  await fromDisk.page.locator('#player [aria-label="Next"], #player [title="Next"]').first().click({ force: true });
  await waitForDemoMovie(fromDisk.page);
  await saveScreenshot(fromDisk.page, "web-builder-disk-swf");
  await fromDisk.page.context().close();
});

test("a converted AVI goes into the archive as media/NAME.mp4 and plays from the unzipped folder", async () => {
  const { page } = await openBuilder();
  await page.setInputFiles("#files", media.avi);
  await page.waitForFunction(() => document.querySelector("#queue .queue-note")?.textContent === "Converted to MP4", null, { timeout: 120_000 });
  await setChecked(page, "autoplay", true);
  const { folder, listing } = await buildArchive(page);
  assert.ok(listing.includes("media/clip.mp4"));
  assert.deepEqual(JSON.parse(readFileSync(join(folder, "playlist.json"), "utf8")).playlist,
    [{ title: "clip.avi", type: "video", url: "media/clip.mp4" }]);
  await page.context().close();
  const served = await startFixtureServer(folder);
  try {
    const played = await newPage(browser);
    await played.page.goto(`${served.url}player.html`);
    await waitForVideoPlaying(played.page);
    await played.page.context().close();
  } finally {
    await served.stop();
  }
});

test("at 360 × 740 every control is reachable without scrolling sideways", async () => {
  const { page } = await openBuilder({ width: 360, height: 740 });
  await page.setInputFiles("#files", media.mp4);
  await page.waitForFunction(() => document.querySelectorAll("#queue .queue-item").length === 1);
  await page.locator("details.extra > summary").click();
  await page.selectOption("#ad-kind", "image");
  await page.selectOption("#ad-size", "custom");
  await page.selectOption("#player-size", "custom");
  const outside = await page.evaluate(() => {
    const wide = document.documentElement.scrollWidth;
    const controls = [...document.querySelectorAll<HTMLElement>("button, input:not([type=file]), select, summary")]
      .filter((el) => el.getClientRects().length > 0);
    return { wide, count: controls.length, outside: controls.filter((el) => {
      const box = el.getBoundingClientRect();
      return box.left < 0 || box.right > 360;
    }).map((el) => el.id || el.className) };
  });
  assert.equal(outside.wide, 360);
  assert.ok(outside.count > 40, `${outside.count} controls shown`);
  assert.deepEqual(outside.outside, []);
  await saveScreenshot(page, "web-builder-360");
  await page.context().close();
});

test("the chosen ad file goes into the archive; a failing build says why and the button waits for it", async () => {
  const { page } = await openBuilder();
  await page.locator("details.extra > summary").click();
  await page.selectOption("#ad-kind", "swf");
  await page.setInputFiles("#ad-file", { name: "ad.swf", mimeType: "application/x-shockwave-flash", buffer: readFileSync(demoSwf) });
  assert.equal(await page.textContent("#ad-file-name"), "ad.swf");
  const { folder, listing } = await buildArchive(page);
  assert.ok(listing.includes("media/ad.swf"));
  assert.equal(JSON.parse(readFileSync(join(folder, "playlist.json"), "utf8")).settings.ads[0].url, "media/ad.swf");
  assert.ok(localBytes(folder).some(([key]) => key === "media/ad.swf"));
  let release = () => {};
  const held = new Promise<void>((done) => { release = done; });
  await page.route("**/runtime/engine.js", async (route) => { await held; await route.abort(); });
  await page.click("#export");
  assert.equal(await page.isDisabled("#export"), true, "disabled while the build runs");
  release();
  await page.waitForFunction(() => !(document.getElementById("export") as HTMLButtonElement).disabled);
  assert.match((await page.textContent("#transcode-note")) ?? "", /^The build failed: .+/);
  await page.context().close();
});
