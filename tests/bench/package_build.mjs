// "Build Player" in the real desktop host under Xvfb, for three packages: a
// 100 MiB MP4 with a 20 MiB SWF, a 256 MiB MP4 and a 1 GiB MP4. The files are opened the
// way a user opens them (named on the command line), so the page holds them
// as files on disk, read only as the build needs their bytes. Reports the
// build's time and the peak resident memory of the host, of its page process
// and of its network process while the build runs, over what each held just
// before it started.
// Run: node tests/bench/package_build.mjs [build dir, default build] [runs per case, default 1]
import { execFileSync } from "node:child_process";
import { closeSync, openSync, readdirSync, readFileSync, statSync, writeSync, mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const build = resolve(process.argv[2] ?? "build");
const runs = Number(process.argv[3] ?? 1);
process.env.VANTREO_HOST_BIN ??= join(build, "bin");
const { binDir, pageProbe, startHost, startXvfb, stopAll, temporaryHome, waitFor } = await import("../host/x11.mjs");
const probePages = resolve(here, "../host/pages");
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

// Clicks "Build Player" and resolves once the button is enabled again.
const buildInPage = `new Promise((resolve) => {
  const button = document.getElementById("btn-build");
  const startedAt = Date.now();
  button.click();
  const poll = setInterval(() => {
    if (button.disabled) return;
    clearInterval(poll);
    resolve({ startedAt, endedAt: Date.now(), status: document.getElementById("status-text").textContent });
  }, 20);
})`;

async function buildOnce(xvfb, name, files) {
  const { home, remove } = temporaryHome();
  try {
    const probe = join(home, "probe");
    mkdirSync(probe);
    const paths = files.map(([file, size]) => {
      const path = join(home, file);
      writeNoise(path, size);
      return path;
    });
    // The disk takes the new files now, not while the build writes.
    execFileSync("sync");
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", probePages, "--start", `shell/index.html?probe=${probe}`, "--opener-log", join(home, "o.log"),
        "--probe", join(probePages, "builder-probe.js"), "--", ...paths],
      { home, display: xvfb.display, env: { LANG: "en_US.UTF-8" } });
    const ask = pageProbe(probe);
    await waitFor(`${files.length} rows`, async () =>
      (await ask("document.querySelectorAll('#media-rows tr').length")) >= files.length, 60000);
    const samples = [];
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        try {
          const web = webProcesses(host.child.pid);
          samples.push({ at: Date.now(), host: rssKiB(host.child.pid), page: web.page ? rssKiB(web.page) : 0,
            network: web.network ? rssKiB(web.network) : 0 });
        } catch {
          // the host is ending
        }
        await sleep(50);
      }
    })();
    await sleep(500);
    const output = await ask("window.__VANTREO__.core.invoke('default_output_dir')");
    const result = await ask(buildInPage, 600000);
    await sleep(200);
    sampling = false;
    await sampler;
    await host.stop();
    if (result.status !== "Player saved.") throw new Error(`the build failed: ${result.status}`);
    const { startedAt, endedAt } = result;
    const before = samples.filter((s) => s.at <= startedAt).at(-1) ?? samples[0];
    const during = samples.filter((s) => s.at >= startedAt && s.at <= endedAt + 100);
    const peak = (key) => Math.max(...during.map((s) => s[key]));
    const largest = Math.max(...files.map(([, size]) => size));
    const written = files.reduce((sum, [file]) => sum + statSync(join(output, "media", file)).size, 0);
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
  for (let run = 0; run < runs; run += 1) {
    await buildOnce(xvfb, "100 MiB MP4 + 20 MiB SWF", [["movie.mp4", 100 * MiB], ["movie.swf", 20 * MiB]]);
    // Against the 1 GiB case it shows whether memory grows with the file.
    await buildOnce(xvfb, "256 MiB MP4", [["medium.mp4", 256 * MiB]]);
    await buildOnce(xvfb, "1 GiB MP4", [["large.mp4", 1024 * MiB]]);
  }
} finally {
  await xvfb.stop();
}
