// Host benchmarks under an Xvfb server of their own:
//   cold start to window shown (ms), resident memory once the builder page has
//   loaded (host process and the engine's processes), write_file throughput
//   for a 64 MiB file through the bridge (MB/s).
// Run: node tests/host/bench/host_bench.mjs [build dir, default build]
import { readFileSync, readdirSync, statSync, unlinkSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const build = resolve(process.argv[2] ?? "build");
process.env.VANTREO_HOST_BIN ??= join(build, "bin");
process.env.VANTREO_TEST_PAGES ??= resolve(here, "../pages");
const { binDir, pagesDir, readJson, startHost, startXvfb, stopAll, temporaryHome, waitFor, x } = await import("../x11.mjs");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${entry}/status`, "utf8"))[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch { /* the process ended meanwhile */ }
  }
  const all = [root];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]) ?? []));
  return all;
}

const rssKiB = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
};

async function coldStart(xvfb) {
  const { home, remove } = temporaryHome();
  const started = performance.now();
  const host = startHost(join(binDir, "vantreo"), [], { home, display: xvfb.display });
  await waitFor("the window", () => {
    try {
      return x(xvfb.display, "xdotool", ["search", "--onlyvisible", "--pid", String(host.child.pid), "--name", "^Vantreo$"]).trim();
    } catch {
      return undefined;
    }
  }, 60000);
  const shown = performance.now() - started;
  return { shown, host, remove };
}

async function main() {
  const xvfb = await startXvfb();
  try {
    const starts = [];
    let memory;
    for (let run = 0; run < 5; run += 1) {
      const { shown, host, remove } = await coldStart(xvfb);
      starts.push(shown);
      if (run === 0) {
        await sleep(5000);  // the builder page's modules, styles and first preview
        const tree = processTree(host.child.pid);
        memory = { hostMiB: rssKiB(host.child.pid) / 1024, allProcessesMiB: tree.map(rssKiB).reduce((a, b) => a + b, 0) / 1024, processes: tree.length };
      }
      await host.stop();
      remove();
    }

    const { home, remove } = temporaryHome();
    const size = 64 * 1024 * 1024;
    const target = join(home, "big.bin");
    const report = join(home, "bench.json");
    const host = startHost(join(binDir, "vantreo-test-host"),
      ["--pages", pagesDir, "--start", `test/bench-write.html?bytes=${size}&runs=3&target=${target}&report=${report}`,
       "--opener-log", join(home, "opener.log")],
      { home, display: xvfb.display });
    await host.exited;
    const { runs } = readJson(report);
    if (statSync(target).size !== size) throw new Error("the written file has the wrong size");
    unlinkSync(target);
    remove();

    console.log(`cold start to window shown: median ${median(starts).toFixed(0)} ms (runs: ${starts.map((v) => v.toFixed(0)).join(", ")})`);
    console.log(`resident memory after the builder page loaded: host ${memory.hostMiB.toFixed(1)} MiB, ` +
      `host with engine processes ${memory.allProcessesMiB.toFixed(1)} MiB (${memory.processes} processes)`);
    console.log(`write_file 64 MiB through the bridge: median ${(size / 1e6 / (median(runs) / 1000)).toFixed(1)} MB/s ` +
      `(runs: ${runs.map((ms) => `${ms.toFixed(0)} ms`).join(", ")})`);
  } finally {
    await stopAll();
    await xvfb.stop();
  }
}

await main();
