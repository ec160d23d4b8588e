// Shared pieces of the browser tests: the loopback page server, a static
// fixture server for test media, Debian's Chromium through playwright-core,
// console error collection and screenshots.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import { createReadStream, existsSync, mkdirSync, statSync } from "node:fs";
import { extname, join, normalize, resolve, sep } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { chromium, type Browser, type Page } from "playwright-core";

export const repoRoot = resolve(import.meta.dirname, "../..");
export const buildDir = resolve(repoRoot, process.env.VANTREO_BUILD ?? "build");
export const artifactsDir = join(buildDir, "test-artifacts");
export const fixturesDir = join(buildDir, "fixtures");
export const sharedDir = resolve(repoRoot, "../shared");

export interface RunningServer {
  url: string; // ends with "/"
  stop(): Promise<void>;
}

// Starts build/bin/vantreo-pages on a free port and waits for its first line.
export async function startPageServer(): Promise<RunningServer> {
  const binary = join(buildDir, "bin/vantreo-pages");
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build first`);
  const child: ChildProcess = spawn(binary, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise<string>((resolveUrl, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (line) => resolveUrl(line.trim()));
    child.once("exit", (code) => reject(new Error(`page server exited with ${code}`)));
  });
  return {
    url,
    stop: () => new Promise<void>((done) => {
      if (child.exitCode !== null) return done();
      child.once("exit", () => done());
      child.kill("SIGTERM");
    }),
  };
}

const mediaTypes: Record<string, string> = {
  ".mp4": "video/mp4", ".m4v": "video/mp4", ".webm": "video/webm", ".ogv": "video/ogg",
  ".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t", ".m4s": "video/iso.segment",
  ".flv": "video/x-flv", ".f4v": "video/mp4", ".swf": "application/x-shockwave-flash",
  ".avi": "video/x-msvideo", ".mkv": "video/x-matroska", ".mp3": "audio/mpeg",
  ".json": "application/json", ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".png": "image/png", ".jpg": "image/jpeg", ".gif": "image/gif", ".svg": "image/svg+xml",
};

// Static files from `dir` with CORS and byte ranges, like an ordinary web server.
export async function startFixtureServer(dir: string): Promise<RunningServer> {
  const root = resolve(dir);
  const server = createServer((req: IncomingMessage, res: ServerResponse) => {
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Access-Control-Allow-Headers", "Range");
    res.setHeader("Access-Control-Expose-Headers", "Content-Length, Content-Range");
    if (req.method === "OPTIONS") { res.writeHead(204); res.end(); return; }
    const path = normalize(join(root, decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname)));
    if (!(path === root || path.startsWith(root + sep)) || !existsSync(path) || statSync(path).isDirectory()) {
      res.writeHead(404, { "Content-Type": "text/plain" }); res.end("not found"); return;
    }
    const size = statSync(path).size;
    const type = mediaTypes[extname(path).toLowerCase()] ?? "application/octet-stream";
    res.setHeader("Accept-Ranges", "bytes");
    res.setHeader("Content-Type", type);
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? "");
    if (range && size > 0) {
      const start = range[1] === "" ? Math.max(0, size - Number(range[2])) : Number(range[1]);
      const end = range[1] === "" || range[2] === "" ? size - 1 : Math.min(Number(range[2]), size - 1);
      if (start > end || start >= size) {
        res.writeHead(416, { "Content-Range": `bytes */${size}` }); res.end(); return;
      }
      res.writeHead(206, { "Content-Range": `bytes ${start}-${end}/${size}`, "Content-Length": end - start + 1 });
      if (req.method === "HEAD") { res.end(); return; }
      createReadStream(path, { start, end }).pipe(res);
      return;
    }
    res.writeHead(200, { "Content-Length": size });
    if (req.method === "HEAD") { res.end(); return; }
    createReadStream(path).pipe(res);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("fixture server has no port");
  return {
    url: `http://127.0.0.1:${address.port}/`,
    stop: () => new Promise<void>((done) => { server.closeAllConnections(); server.close(() => done()); }),
  };
}

export interface BrowserSetup {
  browser: Browser;
  pages: RunningServer;
  media: RunningServer; // only when a media folder was asked for
}

// For the test file that calls it: before its tests, the page server,
// Chromium and, given `mediaDir`, a fixture server for the folder it names
// (it may put more on the set-up); after them, all stopped. The fields are set
// once the tests run.
export function useBrowserSetup<T extends BrowserSetup = BrowserSetup>(mediaDir?: (setup: T) => Promise<string>): T {
  const setup = {} as T;
  before(async () => {
    if (mediaDir) setup.media = await startFixtureServer(await mediaDir(setup));
    setup.pages = await startPageServer();
    setup.browser = await launchBrowser();
  });
  after(async () => {
    await setup.browser?.close();
    await setup.pages?.stop();
    await setup.media?.stop();
  });
  return setup;
}

function chromiumPath(): string {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium not found on PATH (set CHROMIUM to its path)");
  }
}

// Debian's Chromium, headless; the networking flags keep it off the network.
// `extraArgs` add switches a test needs (e.g. reading files from a file: page).
export async function launchBrowser(extraArgs: string[] = []): Promise<Browser> {
  const args = [
    ...extraArgs, "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export interface OpenedPage {
  page: Page;
  consoleErrors: string[];
}

// A blank page in a fresh context that collects console errors and page errors.
export async function newPage(browser: Browser, viewport = { width: 1280, height: 800 }): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const consoleErrors: string[] = [];
  page.on("console", (msg) => { if (msg.type() === "error") consoleErrors.push(msg.text()); });
  page.on("pageerror", (err) => consoleErrors.push(String(err)));
  return { page, consoleErrors };
}

// Opens `url` in a fresh context and collects console errors and page errors.
export async function openPage(browser: Browser, url: string, viewport = { width: 1280, height: 800 }): Promise<OpenedPage> {
  const opened = await newPage(browser, viewport);
  await opened.page.goto(url);
  return opened;
}

export async function saveScreenshot(page: Page, name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
