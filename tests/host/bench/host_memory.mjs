// The host's memory around large file commands, under an Xvfb server of its own:
//   the host's peak resident memory while write_file writes a 400 MB file
//   through the bridge (as a multiple of the file size), and its resident
//   memory a few seconds after read_text_file has returned a 250 MB text.
// Run: node tests/host/bench/host_memory.mjs [build dir, default build]
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const build = resolve(process.argv[2] ?? "build");
process.env.VANTREO_HOST_BIN ??= join(build, "bin");
process.env.VANTREO_TEST_PAGES ??= resolve(here, "../pages");
const { binDir, pagesDir, readJson, startHost, startXvfb, stopAll, temporaryHome, waitFor } = await import("../x11.mjs");

const statusKiB = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

function testHost(xvfb, home, page) {
  return startHost(join(binDir, "vantreo-test-host"), ["--pages", pagesDir, "--start", page, "--opener-log", join(home, "opener.log")],
    { home, display: xvfb.display });
}

async function writePeak(xvfb) {
  const { home, remove } = temporaryHome();
  try {
    const size = 400e6;
    const target = join(home, "big.bin");
    const report = join(home, "write.json");
    const host = testHost(xvfb, home, `test/bench-write.html?bytes=${size}&runs=1&target=${target}&report=${report}`);
    let peak = 0;
    while (!existsSync(report)) {
      try { peak = Math.max(peak, statusKiB(host.child.pid, "VmHWM")); } catch { break; }
      await sleep(100);
    }
    await host.exited;
    if (statSync(target).size !== size) throw new Error("the written file has the wrong size");
    return { size, peak };
  } finally {
    remove();
  }
}

async function readAfter(xvfb) {
  const { home, remove } = temporaryHome();
  try {
    const size = 250e6;
    const source = join(home, "big.txt");
    writeFileSync(source, Buffer.alloc(size, "a"));
    const report = join(home, "read.json");
    const host = testHost(xvfb, home, `test/bench-read.html?source=${source}&report=${report}&hold=8000`);
    const before = statusKiB(host.child.pid, "VmRSS");
    await waitFor("the read", () => existsSync(report) || undefined, 120000);
    await sleep(4000);
    const after = statusKiB(host.child.pid, "VmRSS");
    const peak = statusKiB(host.child.pid, "VmHWM");
    await host.exited;
    if (readJson(report).length !== size) throw new Error("the text read has the wrong length");
    return { size, before, after, peak };
  } finally {
    remove();
  }
}

const xvfb = await startXvfb();
try {
  const write = await writePeak(xvfb);
  console.log(`write_file ${write.size / 1e6} MB: host peak ${mib(write.peak)} (${(write.peak * 1024 / write.size).toFixed(2)}x the file)`);
  const read = await readAfter(xvfb);
  console.log(`read_text_file ${read.size / 1e6} MB: host ${mib(read.after)} resident 4 s after the reply ` +
    `(peak ${mib(read.peak)}, ${(read.peak * 1024 / read.size).toFixed(2)}x the file)`);
} finally {
  await stopAll();
  await xvfb.stop();
}
