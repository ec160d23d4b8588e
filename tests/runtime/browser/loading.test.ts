// What movies load in Chromium, through the page's fetch: companions served
// beside the movie (data, movies and pictures), the page's allowNetworking
// refusal, another origin that sends no CORS headers, the package's local
// bytes table answering first, and shared objects kept in the page's storage.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import type { Page } from "playwright-core";
import {
  startPageServer, startFixtureServer, launchBrowser, openPage, fixturesDir, type RunningServer,
} from "../../browser/harness.ts";

let pages: RunningServer;
let movies: RunningServer;
let noCors: Server;
let noCorsUrl = "";
let browser: Awaited<ReturnType<typeof launchBrowser>>;

before(async () => {
  pages = await startPageServer();
  movies = await startFixtureServer(join(fixturesDir, "runtime", "loading"));
  // Another origin that answers everything but says nothing of CORS.
  noCors = createServer((_req, res) => { res.writeHead(200, { "Content-Type": "text/plain" }); res.end("secret"); });
  await new Promise<void>((done) => noCors.listen(0, "127.0.0.1", done));
  const address = noCors.address();
  noCorsUrl = typeof address === "object" && address ? `http://127.0.0.1:${address.port}/` : "";
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([pages?.stop(), movies?.stop(), new Promise((done) => noCors?.close(done))]);
});

// The movie's trace lines once it traced "done" (or after 10 s).
async function traces(page: Page, options: Record<string, unknown>, table?: Record<string, string>): Promise<string[]> {
  return page.evaluate(async ({ opts, table }) => {
    const w = window as any;
    if (table) w.BRELVIN_BYTES = table;
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.body.appendChild(el);
    const control = el.brelvin();
    const lines: string[] = [];
    const finished = new Promise<void>((resolve) => {
      control.traceObserver = (line: string) => { lines.push(line); if (line === "done") resolve(); };
      setTimeout(resolve, 10000);
    });
    await control.load({ autoplay: "on", ...opts });
    await finished;
    el.remove();
    return lines;
  }, { opts: options, table });
}

async function runtimePage(): Promise<Page> {
  const { page } = await openPage(browser, pages.url + "runtime-files.json");
  await page.setContent(`<!doctype html><body><script src="runtime/engine.js"></script></body>`);
  await page.waitForFunction(() => typeof (window as any).BrelvinPlayer?.newest === "function");
  return page;
}

const EVENTS = "open,progress,httpStatus,complete";
const TAIL = ["URLVariables: 1+2 & a b true", "null request: 2007", "done"];

test("URLLoader and URLStream fetch the movie's companions; refusals and other origins fail as movies expect", async () => {
  const page = await runtimePage();
  const url = movies.url + "LoadUrls.swf";
  assert.deepEqual(await traces(page, { url }), [
    "text " + EVENTS, "text: hello from a file",
    "binary " + EVENTS, "binary: 17 hello 17/17",
    "variables " + EVENTS, "variables: 1 [two words,again]",
    "missing open,httpStatus,ioError #2032",
    "stream " + EVENTS, "stream: 17 hello",
    ...TAIL,
  ]);
  assert.deepEqual(await traces(page, { url, allowNetworking: "none" }), [
    "text refused #2028", "binary refused #2028", "variables refused #2028", "missing refused #2028",
    "stream refused #2028", ...TAIL,
  ]);
  // With the base option on a server without CORS, every load is another
  // origin's: the browser keeps the answer and the movie hears #2048.
  const other = await traces(page, { url, base: noCorsUrl });
  assert.deepEqual(other.slice(0, 2), ["text httpStatus,securityError #2048", "binary httpStatus,securityError #2048"]);
  assert.deepEqual(other.slice(-3), TAIL);
  await page.context().close();
});

test("the local bytes table answers before the network", async () => {
  const page = await runtimePage();
  const table = { "loading/greeting.txt": Buffer.from("from the table").toString("base64") };
  const lines = await traces(page, { url: movies.url + "LoadUrls.swf" }, table);
  // The table's key is matched against the end of the address's path.
  assert.equal(lines[1], "text: hello from a file", "a key longer than the path does not match");
  const direct = await traces(page, { url: movies.url + "LoadUrls.swf" }, { "greeting.txt": table["loading/greeting.txt"] });
  assert.equal(direct[1], "text: from the table");
  assert.equal(direct[3], "binary: 14 from  14/14");
  await page.context().close();
});

const MOVIE_LINES = [
  "child runs", "movie open,progress,httpStatus,init,complete",
  "movie: true true LoadedChild.swf?who=child child true true 10", "definition: hello true false", "missing definition #1065",
  "picture open,progress,httpStatus,init,complete", "picture: 4x3 FF0000 image/png",
  "missing open,httpStatus,ioError #2032",
  "child runs", "bytes init,complete", "bytes: true", "done",
];

test("Loader fetches a movie and a picture beside the movie, and the local bytes table answers first", async () => {
  const page = await runtimePage();
  const url = movies.url + "LoadMovies.swf";
  assert.deepEqual(await traces(page, { url }), MOVIE_LINES);
  // A package opened from disk: its pictures come from the table.
  const table = { "pixel.png": "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAD0lEQVQI12NkYPjPwMAAAAQKAQHG3MtRAAAAAElFTkSuQmCC" };
  const lines = await traces(page, { url }, table);
  assert.equal(lines[6], "picture: 2x1 0000FF image/png");
  await page.context().close();
});

test("a shared object lasts in the page's storage after its player is gone; one over the cap is refused", async () => {
  const page = await runtimePage();
  const url = movies.url + "SharedData.swf";
  const run = () => page.evaluate(async (url) => {
    const w = window as any;
    const el = w.BrelvinPlayer.newest().createPlayer();
    document.body.appendChild(el);
    const control = el.brelvin();
    const lines: string[] = [];
    const finished = new Promise<void>((resolve) => {
      control.traceObserver = (line: string) => { lines.push(line); if (line.startsWith("same object")) resolve(); };
      setTimeout(resolve, 10000);
    });
    await control.load({ autoplay: "on", url });
    await finished;
    el.remove();
    return lines;
  }, url);
  assert.deepEqual(await run(), ["count 0 -", "flush flushed", "big #2130", "same object true"]);
  assert.deepEqual(await run(), ["count 1 1/two", "flush flushed", "big #2130", "same object true"]);
  const keys = await page.evaluate(() => Object.keys(localStorage));
  assert.deepEqual(keys, ["brelvin-so:" + url + "#visits"], "kept under the movie's address and the object's name");
  await page.context().close();
});
