// Runs a WASI benchmark (video-bench, sound-bench) under V8 (the engine of
// Chromium), with the folder of the first file as its only directory;
// arguments starting with "-" pass as they are.
//   node tests/runtime/bench/video_bench_wasm.mjs <build>/runtime-wasm/video-bench.wasm FILE.flv...
import { readFileSync } from "node:fs";
import { dirname, basename } from "node:path";
import { WASI } from "node:wasi";

const [wasmPath, ...files] = process.argv.slice(2);
const dir = dirname(files.find((f) => !f.startsWith("-")) ?? ".");
const wasi = new WASI({
  version: "preview1",
  args: [basename(wasmPath, ".wasm"), ...files.map((f) => (f.startsWith("-") ? f : "/media/" + basename(f)))],
  preopens: { "/media": dir },
});
const module = await WebAssembly.compile(readFileSync(wasmPath));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
