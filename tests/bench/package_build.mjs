// "Build Player" in the real desktop host under Xvfb, for two packages: a
// 100 MiB MP4 with a 20 MiB SWF, and a 1 GiB MP4. Reports the build's time
// and the peak resident memory of the host, of its page process and of its
// network process (which holds the page's file data) while the build runs,
// over what each held just before it started.
// Run: node tests/bench/package_build.mjs [build dir, default build]
import { closeSync, copyFileSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const build = resolve(process.argv[2] ?? "build");
process.env.VANTREO_HOST_BIN ??= join(build, "bin");
const { binDir, startHost, startXvfb, stopAll, temporaryHome } = await import("../host/x11.mjs");
const probePages = resolve(here, "../browser/shell/host-pages");
const MiB = 1024 * 1024;

// Bytes that neither compress nor repeat within a piece.
function writeNoise(path, size) {
  const fd = openSync(path, "w");
  const block = Buffer.alloc(4 * MiB);
  let state = 0x12345678;
  for (let i = 0; i < block.length; i += 4) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    block.writeUInt32LE(state, i);
  }
  for (let written = 0; written < size; written += block.length) writeSync(fd, block, 0, Math.min(block.length, size - written));
  closeSync(fd);
}

const statusOf = (pid) => readFileSync(`/proc/${pid}/status`, "utf8");
const rssKiB = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(statusOf(pid))?.[1] ?? 0);
const parentOf = (pid) => Number(/PPid:\s+(\d+)/.exec(statusOf(pid))?.[1] ?? 0);
const commandOf = (pid) => readFileSync(`/proc/${pid}/cmdline`, "utf8");

// The host's page and network processes: descendants of the host by their program name.
function webProcesses(host) {
  const found = {};
  for (const name of readdirSync("/proc")) {
    const pid = Number(name);
    if (!pid) continue;
    try {
      let ancestor = pid;
      while (ancestor > 1 && ancestor !== host) ancestor = parentOf(ancestor);
      if (ancestor !== host) continue;
      const command = commandOf(pid);
      if (command.includes("WebKitWebProcess")) found.page = pid;
      if (command.includes("WebKitNetworkProcess")) found.network = pid;
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}

async function buildOnce(xvfb, name, files) {
  const { home, remove } = temporaryHome();
  try {
    const pages = join(home, "pages");
    mkdirSync(pages, { recursive: true });
    for (const file of readdirSync(probePages)) copyFileSync(join(probePages, file), join(pages, file));
    for (const [file, size] of files) {
      writeNoise(join(pages, file), size);
    }
    const report = join(home, "report.json");
    const start = `test/builder-probe.html?report=${encodeURIComponent(report)}&action=build&times=1&drop=${files.map(([f]) => f).join(",")}`;
    const host = startHost(join(binDir, "vantreo-test-host"), ["--pages", pages, "--start", start, "--opener-log", join(home, "o.log")],
      { home, display: xvfb.display });
    const samples = [];
    let ended = false;
    host.exited.then(() => { ended = true; });
    while (!ended) {
      const at = Date.now();
      try {
        const web = webProcesses(host.child.pid);
        samples.push({ at, host: rssKiB(host.child.pid), page: web.page ? rssKiB(web.page) : 0, network: web.network ? rssKiB(web.network) : 0 });
      } catch {
        // the host is ending
      }
      await sleep(50);
    }
    const result = JSON.parse(readFileSync(report, "utf8"));
    if (result.afterBuild.status !== "Player saved.") throw new Error(`the build failed: ${result.afterBuild.status}`);
    const { startedAt, endedAt } = result.buildTimes;
    const before = samples.filter((s) => s.at <= startedAt).at(-1) ?? samples[0];
    const during = samples.filter((s) => s.at >= startedAt && s.at <= endedAt);
    const peak = (key) => Math.max(...during.map((s) => s[key]));
    const largest = Math.max(...files.map(([, size]) => size));
    const written = files.reduce((sum, [file]) => sum + statSync(join(home, "Vantreo_Output/media", file)).size, 0);
    console.log(`${name}: build ${((endedAt - startedAt) / 1000).toFixed(2)} s for ${(written / MiB).toFixed(0)} MiB of media`);
    for (const key of ["host", "page", "network"]) {
      const grown = (peak(key) - before[key]) * 1024;
      console.log(`  ${key.padEnd(7)} peak ${(peak(key) / 1024).toFixed(0)} MiB resident, ` +
        `+${(grown / MiB).toFixed(0)} MiB over the start (${(grown / largest).toFixed(2)}x the largest file)`);
    }
  } finally {
    await stopAll();
    remove();
  }
}

const xvfb = await startXvfb();
try {
  await buildOnce(xvfb, "100 MiB MP4 + 20 MiB SWF", [["movie.mp4", 100 * MiB], ["movie.swf", 20 * MiB]]);
  await buildOnce(xvfb, "1 GiB MP4", [["large.mp4", 1024 * MiB]]);
} finally {
  await xvfb.stop();
}
