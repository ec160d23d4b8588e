// The real host under Xvfb: start line, window properties, the bridge from a
// test page, local storage across a restart, a read-only log, desktop drops.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { execFileSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, truncateSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import {
  binDir, exitOf, pagesDir, findWindow, readIfThere, readJson, recordingXdgOpen, startHost, startSessionBus, startXvfb,
  stopAll, temporaryHome, waitFor, x,
} from "./x11.mjs";

const brokenText = "host bridge refused: a text holds U+0000 or an unpaired surrogate";
const startLine = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[INFO\] Vantreo starting$/;
let xvfb;
before(async () => { xvfb = await startXvfb(); });
after(async () => { await stopAll(); await xvfb.stop(); });

function windowProperties(id) {
  return {
    motif: x(xvfb.display, "xprop", ["-id", id, "_MOTIF_WM_HINTS"]).trim(),
    hints: x(xvfb.display, "xprop", ["-id", id, "WM_NORMAL_HINTS"]),
    icon: x(xvfb.display, "xprop", ["-id", id, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"]).slice(0, 200),
    geometry: x(xvfb.display, "xwininfo", ["-id", id]),
  };
}

test("the program logs one start line per run and opens a fixed, undecorated window", async () => {
  const { home, remove } = temporaryHome();
  try {
    const log = join(home, ".config/vantreo/app.log");
    for (const run of [1, 2]) {
      const host = startHost(join(binDir, "vantreo"), [], { home, display: xvfb.display });
      let properties;
      try {
        properties = windowProperties(await findWindow(xvfb.display, "Vantreo", host.child.pid));
      } finally {
        await host.stop();
      }
      assert.match(properties.motif, /= 0x2, 0x0, /, "no decorations");
      assert.match(properties.hints, /minimum size: 960 by 636/);
      assert.match(properties.hints, /maximum size: 960 by 636/);
      assert.match(properties.geometry, /Width: 960\n/);
      assert.match(properties.geometry, /Height: 636\n/);
      assert.match(properties.icon, /= 256, 256, /, "a 256 x 256 icon");
      const lines = readFileSync(log, "utf8").split("\n");
      assert.equal(lines.pop(), "", "every line ends with a line feed");
      for (const line of lines) assert.match(line, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[(ERROR|WARN|INFO)\] /);
      assert.equal(lines.filter((line) => startLine.test(line)).length, run, lines.join("\n"));
      assert.match(lines[0], startLine, "the first record is the start line");
      assert.doesNotMatch(host.output(), /Vantreo starting/, "nothing goes to the console");
    }
  } finally {
    remove();
  }
});

test("with a read-only app.log the window still opens and nothing is written", async () => {
  const { home, remove } = temporaryHome();
  try {
    const folder = join(home, ".config/vantreo");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "app.log"), "earlier line\n");
    chmodSync(join(folder, "app.log"), 0o444);
    // root writes read-only files anyway, so the program runs as nobody then
    const user = process.getuid() === 0 ? 65534 : undefined;
    if (user !== undefined) {
      for (const path of [home, join(home, ".config"), folder, join(folder, "app.log")]) chownSync(path, user, user);
    }
    const host = startHost(join(binDir, "vantreo"), [], { home, display: xvfb.display, user });
    try {
      await findWindow(xvfb.display, "Vantreo", host.child.pid);
    } finally {
      await host.stop();
    }
    assert.equal(readFileSync(join(folder, "app.log"), "utf8"), "earlier line\n");
  } finally {
    remove();
  }
});

test("a page of the private origin reaches every command through the bridge", async () => {
  const { home, remove } = temporaryHome();
  try {
    const work = join(home, "work");
    mkdirSync(work);
    writeFileSync(join(work, "bad.txt"), Buffer.from([0x61, 0xff]));
    execFileSync("mkfifo", [join(work, "pipe")]);
    writeFileSync(join(work, "large.txt"), `${"ä€\u{1F600}".repeat(200000)}end`);  // a reply above 1 MiB
    mkdirSync(join(home, ".config/vantreo"), { recursive: true });
    writeFileSync(join(home, ".config/vantreo/ui_locale"), "zh\n");
    writeFileSync(join(home, ".config/vantreo/ui_locale_pending"), "en");
    writeFileSync(join(home, ".config/user-dirs.dirs"), 'XDG_VIDEOS_DIR="$HOME/Videos"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    const xdgOpen = recordingXdgOpen(home);
    const report = join(home, "report.json");
    const openerLog = join(home, "opener.log");
    const token = `token-${process.pid}-${Date.now()}`;
    const run = (query) => startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/bridge.html?${query}`, "--opener-log", openerLog],
      { home, display: xvfb.display, env: { PATH: `${xdgOpen.path}:${process.env.PATH}`, LANG: "en_US.UTF-8" } });

    const first = run(`work=${work}&report=${report}&token=${token}`);
    assert.deepEqual(await exitOf(first), { code: 0, signal: null }, `close() ends the process\n${first.output()}`);
    const r = readJson(report);
    const expected = {
      bridgeType: { value: "object" },
      storedBefore: { value: null },
      readMissing: { error: "No such file or directory (os error 2)" },
      readBadUtf8: { error: "stream did not contain valid UTF-8" },
      writeTrimmed: { value: null },
      readBack: { value: "hi" },
      writeBadSymbol: { error: "Invalid symbol 42, offset 3." },
      writeMissingKey: { error: "invalid args `dataBase64` for command `write_file`: command write_file missing required key dataBase64" },
      readWrongType: { error: "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string" },
      compress: { value: null },
      compressMissing: { error: "No such file or directory (os error 2)" },
      openFolderFile: { error: "Folder not found" },
      openFolder: { value: null },
      openWebsite: { value: null },
      outputDir1: { value: join(home, "Videos/Vantreo_Output") },
      outputDir2: { value: join(home, "Videos/Vantreo_Output") },
      configPath: { value: join(home, "Documents/Vantreo/player-config.json") },
      pending1: { value: "en" },
      pending2: { value: null },
      preferred: { value: "zh" },
      acl: { error: "Command plugin:window|set_title not allowed by ACL" },
      missing: { error: "Command no_such_command not found" },
      version: { value: "1.2.1" },
      invokeWithoutArgs: { value: join(home, "Documents/Vantreo/player-config.json") },
      overlapping: { value: Array.from({ length: 40 }, (_, i) => `file ${i}`) },
      fetchJson: { value: { name: "bridge test", items: [1, 2, 3] } },
      fetchBytes: { value: readFileSync(join(pagesDir, "data.json")).length },
      fetchHead: { value: 200 },
      autoplayWithoutGesture: { value: "played" },
      moduleImport: { value: 42 },
      classicWorker: { value: "classic worker" },
      moduleWorker: { value: "module worker 42" },
      streamingWasm: { value: 5 },
      simdWasm: { value: 5 },
      secureContext: { value: true },
      origin: { value: "vantreo://app" },
      alertReturns: { value: "undefined" },
      confirmIsPromise: { value: true },
      nulInPath: { error: brokenText },
      surrogateInPath: { error: brokenText },
      nulInBase64: { error: brokenText },
      nulInName: { error: brokenText },
      nulInKey: { error: brokenText },
      readLarge: { value: { length: 800003, pairs: 200000, tail: "end" } },
      longPairAtPieceEnd: { error: "File name too long (os error 36)" },
      longLoneSurrogate: { error: brokenText },
      readDevice: { error: "not a regular file (a device, pipe or socket)" },
      readPipe: { error: "not a regular file (a device, pipe or socket)" },
      handleLength: { value: 32 },
      appendBytes: { value: null },
      appendBuffer: { value: null },
      appendWithoutBytes: { error: "command write_file_append takes its bytes as a request body" },
      appendText: { error: "host bridge refused: the bytes must be an ArrayBuffer or a typed array" },
      commitPieces: { value: null },
      appendUnknownHandle: { error: "no open write 0123" },
      bytesForWriteFile: { error: "command write_file takes no request body" },
      blobBodyRefused: { value: { id: null, ok: false, error: "no open write 0123" } },
    };
    for (const [key, value] of Object.entries(expected)) assert.deepEqual(r[key], value, key);

    assert.equal(readFileSync(join(work, "over.txt"), "utf8"), "ab", "a shorter write leaves only the new bytes");
    assert.equal(statSync(join(work, "empty.bin")).size, 0);
    assert.deepEqual([...readFileSync(join(work, "pieces.bin"))], [0, 1, 255, 13, 10, 0], "raw pieces arrive as sent, in order");
    assert.equal(existsSync(join(work, "never.txt")), false);
    assert.deepEqual(readdirSync(work).filter((name) => /nuldir|lone/.test(name)), [], "no file under a cut name");
    const runtime = readFileSync(join(work, "runtime.wasm"));
    const gz = readFileSync(join(work, "runtime.wasm.gz"));
    assert.deepEqual([...gz.subarray(0, 10)], [0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff]);
    assert.deepEqual(gunzipSync(gz), runtime);
    assert.deepEqual(brotliDecompressSync(readFileSync(join(work, "runtime.wasm.br"))), runtime);
    assert.equal(readFileSync(xdgOpen.log, "utf8"), `${work}\n`, "open_folder starts the file manager with the path");
    assert.equal(readFileSync(openerLog, "utf8"), "https://vantreo.app/\n");
    assert.equal(existsSync(join(home, ".config/vantreo/ui_locale_pending")), false);

    const second = run(`phase=storage&report=${report}`);
    assert.equal((await exitOf(second)).code, 0);
    assert.deepEqual(readJson(report).storedBefore, { value: token }, "local storage survives the restart");
  } finally {
    remove();
  }
});

test("language files that are a folder or a pipe: the program starts in the system language and closes", async () => {
  for (const make of [(path) => mkdirSync(path), (path) => execFileSync("mkfifo", [path])]) {
    const { home, remove } = temporaryHome();
    try {
      const folder = join(home, ".config/vantreo");
      mkdirSync(folder, { recursive: true });
      for (const name of ["ui_locale", "ui_locale_pending"]) make(join(folder, name));
      const report = join(home, "report.json");
      const host = startHost(join(binDir, "vantreo-test-host"),
        ["--pages", pagesDir, "--start", `test/bridge.html?phase=languages&report=${report}`, "--opener-log", join(home, "opener.log")],
        { home, display: xvfb.display, env: { LANG: "zh_CN.UTF-8" } });
      assert.deepEqual(await exitOf(host), { code: 0, signal: null }, host.output());
      const r = readJson(report);
      assert.deepEqual(r.pending, { value: null });
      assert.deepEqual(r.preferred, { value: "zh" }, "the system language");
    } finally {
      remove();
    }
  }
});

// Runs `program` as nobody when the tests run as root, who reads unreadable
// files anyway; `paths` are handed to that user first.
function asUnprivileged(paths) {
  const user = process.getuid() === 0 ? 65534 : undefined;
  if (user !== undefined) for (const path of paths) chownSync(path, user, user);
  return user;
}

test("dropped files reach the page as files read only when needed; the ones it cannot have are named", async () => {
  const { home, remove } = temporaryHome();
  try {
    const report = join(home, "drop.json");
    const paths = {
      first: join(home, "first.txt"), secret: join(home, "secret.txt"), movie: join(home, "game #2.swf"),
      folder: join(home, "folder"), big: join(home, "big.mp4"),
    };
    writeFileSync(paths.first, "dropped text");
    writeFileSync(paths.secret, "not for the page");
    chmodSync(paths.secret, 0o000);
    writeFileSync(paths.movie, Buffer.from("FWS\x0a\x10\x00\x00\x00 swf body", "latin1"));
    mkdirSync(paths.folder);
    // Sparse: three gigabytes that a whole read would take minutes to pull in.
    const bigSize = 3 * 2 ** 30;
    writeFileSync(paths.big, "");
    truncateSync(paths.big, bigSize);
    const user = asUnprivileged([home, ...Object.values(paths)]);
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/drop.html?report=${report}&ready=${join(home, "ready")}`, "--opener-log", join(home, "opener.log")],
      { home, display: xvfb.display, user });
    await findWindow(xvfb.display, "Vantreo", host.child.pid);
    const source = startHost(join(binDir, "vantreo-drag-source"),
      [paths.first, paths.secret, paths.movie, paths.folder, paths.big], { home, display: xvfb.display });
    await findWindow(xvfb.display, "vantreo drag source", source.child.pid);
    await waitFor("the drop page", () => readIfThere(join(home, "ready")) !== undefined || undefined);
    const step = (...args) => x(xvfb.display, "xdotool", args);
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const dragAlong = async (path) => {
      step("mousemove", "1100", "200");
      step("mousedown", "1");
      for (const [px, py] of path) {
        step("mousemove", String(px), String(py));
        await pause(150);
      }
      step("mouseup", "1");
    };
    const into = [[1080, 210], [1000, 250], [800, 300], [600, 320], [420, 330], [400, 330]];
    // Passing over the window and going back is no drop.
    await dragAlong([...into, [600, 320], [900, 260], [1080, 210], [1100, 200]]);
    await pause(1500);
    assert.equal(readIfThere(report), undefined, "a drag that only passed over delivered files");
    await dragAlong(into);
    await waitFor("the drop report", () => readIfThere(report));
    await pause(1000);
    const drops = readJson(report);
    assert.equal(drops.length, 1, "one drop, one event with files");
    const drop = drops[0];
    assert.equal(drop.target, "drop-zone", "delivered on the element under the pointer");
    assert.deepEqual(drop.files, [
      ...[paths.first, paths.movie].map((path) => {
        const bytes = readFileSync(path);
        return { name: basename(path), size: bytes.length, text: bytes.toString("latin1") };
      }),
      { name: "big.mp4", size: bigSize },
    ]);
    assert.deepEqual(drop.skipped, [
      { name: "secret.txt", reason: "unreadable", error: "Permission denied (os error 13)" },
      { name: "folder", reason: "folder" },
    ].filter((entry) => user !== undefined || entry.reason !== "unreadable"));
    assert.deepEqual(drop.heard.slice(-2), ["dragleave (delivered)", "drop (delivered)"],
      `the held-back drop leaves the zone: ${drop.heard}`);
    assert.equal(drop.heard.includes("drop"), false, "the engine's own drop without files does not reach the page");
    await source.stop();
    await host.stop();
  } finally {
    remove();
  }
});

test("files named at start join the page; a second start hands its files to the running window", async () => {
  const { home, remove } = temporaryHome();
  const bus = await startSessionBus();
  try {
    const report = join(home, "open.json");
    writeFileSync(join(home, "first.flv"), "FLV first");
    writeFileSync(join(home, "what?.flv"), "FLV second");
    const start = (...files) => startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/drop.html?report=${report}&ready=${join(home, "ready")}`,
        "--opener-log", join(home, "opener.log"), "--single-instance", "--", ...files],
      { home, display: xvfb.display, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    const first = start(join(home, "first.flv"));
    await findWindow(xvfb.display, "Vantreo", first.child.pid);
    await waitFor("the first open", () => readIfThere(report));
    // Relative to the second start's own folder, like a file manager's call.
    const second = start("what?.flv", "missing.swf");
    assert.deepEqual(await exitOf(second, 30000), { code: 0, signal: null }, second.output());
    const opens = await waitFor("the second open", () => {
      const list = readJson(report);
      return list.length === 2 ? list : undefined;
    });
    assert.deepEqual(opens, [
      { kind: "open", files: [{ name: "first.flv", size: 9, text: "FLV first" }], skipped: [] },
      { kind: "open", files: [{ name: "what?.flv", size: 10, text: "FLV second" }],
        skipped: [{ name: "missing.swf", reason: "unreadable", error: "No such file or directory (os error 2)" }] },
    ]);
    assert.equal(first.child.exitCode, null, "the first window stays");
    await first.stop();
  } finally {
    await bus.stop();
    remove();
  }
});

test("without a display the program says why on standard error and fails", async () => {
  const { home, remove } = temporaryHome();
  try {
    const host = startHost(join(binDir, "vantreo"), [], { home, display: "" });
    const { code } = await host.exited;
    assert.notEqual(code, 0);
    assert.match(host.output(), /^error while running Vantreo: .+\n$/m);
  } finally {
    remove();
  }
});

test("a press on the drag region itself moves the window; its children and double clicks do not", async () => {
  const { home, remove } = temporaryHome();
  try {
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/drag.html?ready=${join(home, "ready")}`, "--opener-log", join(home, "o")],
      { home, display: xvfb.display });
    const id = await findWindow(xvfb.display, "Vantreo", host.child.pid);
    await waitFor("the drag page", () => readIfThere(join(home, "ready")) !== undefined);
    const place = () => {
      const info = x(xvfb.display, "xwininfo", ["-id", id]);
      const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
      return { left: field("Absolute upper-left X"), top: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
    };
    const pause = () => new Promise((resolve) => setTimeout(resolve, 300));
    const drag = async (fromX, fromY) => {
      const start = place();
      x(xvfb.display, "xdotool", ["mousemove", String(start.left + fromX), String(start.top + fromY), "mousedown", "1"]);
      await pause();
      for (let step = 1; step <= 5; step += 1) {
        x(xvfb.display, "xdotool", ["mousemove", String(start.left + fromX + 20 * step), String(start.top + fromY + 16 * step)]);
        await pause();
      }
      x(xvfb.display, "xdotool", ["mouseup", "1"]);
      await pause();
      return { start, end: place() };
    };
    const onChild = await drag(330, 30);
    assert.deepEqual(onChild.end, onChild.start, "a press on a child element does not move the window");
    const onBar = await drag(50, 30);
    assert.deepEqual([onBar.end.left - onBar.start.left, onBar.end.top - onBar.start.top], [100, 80]);
    const before = place();
    x(xvfb.display, "xdotool", ["mousemove", String(before.left + 50), String(before.top + 30), "click", "--repeat", "2", "1"]);
    await pause();
    assert.deepEqual(place(), before, "the maximize toggle has no effect");
    await host.stop();
  } finally {
    remove();
  }
});

test("native dialogs answer with the chosen paths and buttons", async () => {
  const { home, remove } = temporaryHome();
  try {
    const folder = join(home, "configs");
    mkdirSync(join(folder, "inner"), { recursive: true });
    writeFileSync(join(folder, "saved.json"), "{}");
    const report = join(home, "dialogs.json");
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/dialogs.html?folder=${folder}&report=${report}`, "--opener-log", join(home, "o")],
      { home, display: xvfb.display });
    const main = await findWindow(xvfb.display, "Vantreo", host.child.pid).catch((error) => {
      let windows;
      try { windows = x(xvfb.display, "xdotool", ["search", "--name", ".*", "getwindowname", "%@"]); } catch (e) { windows = String(e); }
      throw new Error(`${error.message}\nhost output: ${host.output()}\nexited: ${host.child.exitCode}\nwindows: ${windows}`);
    });
    const keys = (...names) => x(xvfb.display, "xdotool", ["key", "--delay", "60", ...names]);
    const answer = async (...steps) => {
      const dialog = await waitFor("a dialog", () => {
        try {
          return x(xvfb.display, "xdotool", ["search", "--onlyvisible", "--pid", String(host.child.pid), "--name", ".+"])
            .trim().split("\n").find((id) => id !== main);
        } catch {
          return undefined;
        }
      });
      await new Promise((resolve) => setTimeout(resolve, 1500));  // let the dialog take its focus widget
      x(xvfb.display, "xdotool", ["windowfocus", "--sync", dialog]);
      for (const step of steps) {
        if (step.type) x(xvfb.display, "xdotool", ["type", "--delay", "20", step.type]);
        else keys(...step);
        await new Promise((resolve) => setTimeout(resolve, 300));
      }
      await waitFor("the dialog to close", () => {
        try {
          return !x(xvfb.display, "xwininfo", ["-id", dialog]).includes("IsViewable");
        } catch {
          return true;
        }
      });
    };
    await answer(["Return"]);
    await answer(["Escape"]);
    await answer(["ctrl+l"], { type: join(folder, "saved.json") }, ["Return"]);
    await answer(["ctrl+l"], { type: join(folder, "inner") + "/" }, ["Return"]);
    await answer(["Return"]);
    await answer(["Escape"]);
    assert.equal((await host.exited).code, 0, host.output());
    assert.deepEqual(readJson(report), [
      { value: true },
      { value: false },
      { value: join(folder, "saved.json") },
      { value: join(folder, "inner") },
      { value: join(folder, "player-config.json") },
      { value: null },
    ]);
  } finally {
    remove();
  }
});
