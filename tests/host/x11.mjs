// Helpers of the window tests: an Xvfb server of their own, temporary homes,
// the host processes and the X tools that read the window's properties.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, readFileSync, renameSync, writeFileSync, mkdirSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export const binDir = process.env.VANTREO_HOST_BIN;
export const pagesDir = process.env.VANTREO_TEST_PAGES;

// Polls until `probe` returns a value other than undefined/false; the bound
// only keeps a broken run from hanging.
export async function waitFor(what, probe, boundMs = 60000) {
  const end = Date.now() + boundMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await sleep(100);
  }
}

// The exit of a host that should end by itself, or a failure carrying its
// output when it has not ended within the bound.
export async function exitOf(host, boundMs = 90000) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the host did not exit within ${boundMs} ms\n${host.output()}`)), boundMs);
  });
  try {
    return await Promise.race([host.exited, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Xvfb picks a free display itself and reports its number on fd 3, so
// suites running at the same time never share or steal a display.
export async function startXvfb() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const exited = new Promise((resolve) => server.on("exit", resolve));
  let reported = "";
  const number = await Promise.race([
    new Promise((resolve) => server.stdio[3].on("data", (chunk) => {
      reported += chunk;
      if (reported.includes("\n")) resolve(reported.trim());
    })),
    exited.then(() => { throw new Error("Xvfb did not start"); }),
  ]);
  return { display: `:${number}`, stop: () => { server.kill(); return exited; } };
}

// A session bus of the test's own, so that single-instance programs of
// different tests never find each other.
export async function startSessionBus() {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"],
    { stdio: ["ignore", "pipe", "ignore"] });
  const exited = new Promise((resolve) => bus.on("exit", resolve));
  let printed = "";
  const address = await Promise.race([
    new Promise((resolve) => bus.stdout.on("data", (chunk) => {
      printed += chunk;
      if (printed.includes("\n")) resolve(printed.trim());
    })),
    exited.then(() => { throw new Error("dbus-daemon did not start"); }),
  ]);
  return { address, stop: () => { bus.kill(); return exited; } };
}

export function temporaryHome() {
  const home = mkdtempSync(join(tmpdir(), "vantreo-window-"));
  // The web view's helper processes may still be writing their caches as it ends.
  return { home, remove: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }) };
}

// A stand-in for xdg-open that records its arguments, one call per line.
export function recordingXdgOpen(home) {
  const bin = join(home, "bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> "${home}/xdg-open.log"\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  return { path: bin, log: join(home, "xdg-open.log") };
}

const running = new Set();
// Ends every program a test started and left running after a failure.
export async function stopAll() {
  await Promise.all([...running].map((host) => host.stop()));
}

export function startHost(program, args, { home, display, env = {}, user }) {
  const command = user ? "setpriv" : program;
  const commandArgs = user ? [`--reuid=${user}`, `--regid=${user}`, "--clear-groups", program, ...args] : args;
  const child = spawn(command, commandArgs, {
    cwd: home,
    env: { PATH: process.env.PATH, HOME: home, DISPLAY: display, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (chunk) => { output += chunk; });
  child.stderr.on("data", (chunk) => { output += chunk; });
  const host = {
    child,
    output: () => output,
    exited: new Promise((resolve) => child.on("exit", (code, signal) => { running.delete(host); resolve({ code, signal }); })),
    stop: () => { if (child.exitCode === null && child.signalCode === null) child.kill(); return host.exited; },
  };
  running.add(host);
  return host;
}

export function x(display, tool, args) {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// The top-level window of process `pid` with this title, once it is mapped;
// dialogs of the same title (transient for it) are passed over.
export async function findWindow(display, title, pid) {
  return waitFor(`a visible window "${title}" of process ${pid}`, () => {
    try {
      const args = ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`];
      return x(display, "xdotool", args).trim().split("\n")
        .find((id) => /not found/.test(x(display, "xprop", ["-id", id, "WM_TRANSIENT_FOR"])));
    } catch {
      return undefined;  // xdotool exits 1 while nothing matches, xprop once the window is gone
    }
  });
}

export const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
export const readIfThere = (file) => (existsSync(file) ? readFileSync(file, "utf8") : undefined);

// The probe in a page started with "?probe=FOLDER" (pages/builder-probe.js):
// `ask` runs an expression in the page and resolves to its value.
export function pageProbe(folder) {
  const asks = [];
  return async (expression, boundMs = 30000) => {
    asks.push(expression);
    const number = asks.length;
    writeFileSync(join(folder, "ask.tmp"), JSON.stringify(asks));
    renameSync(join(folder, "ask.tmp"), join(folder, "ask"));
    // An answer still being written does not parse yet.
    const outcome = await waitFor(`the page's answer to ${expression}`, () => {
      try {
        return JSON.parse(readIfThere(join(folder, `answer-${number}`)));
      } catch {
        return undefined;
      }
    }, boundMs);
    if ("error" in outcome) throw new Error(`${expression}: ${outcome.error}`);
    return outcome.value;
  };
}
