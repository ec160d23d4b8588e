// Runs the WASI build of video-bench under V8 (the engine of Chromium), with
// the folder of the first file as its only directory.
//   node tests/runtime/bench/video_bench_wasm.mjs <build>/runtime-wasm/video-bench.wasm FILE.flv...
import { readFileSync } from "node:fs";
import { dirname, basename } from "node:path";
import { WASI } from "node:wasi";

const [wasmPath, ...files] = process.argv.slice(2);
const dir = dirname(files[0]);
const wasi = new WASI({
  version: "preview1",
  args: ["video-bench", ...files.map((f) => "/media/" + basename(f))],
  preopens: { "/media": dir },
});
const module = await WebAssembly.compile(readFileSync(wasmPath));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
