#!/bin/sh
# The AVM1 micro-benchmark: the workload on our script machine, natively and
# in Chromium (the runtime's WebAssembly module), against the same algorithm
# in JavaScript under node --jitless.
#   tests/avm1/bench/run_benchmark.sh [build-dir]
# The browser run needs <build-dir>/runtime-wasm/brelvin.wasm (or WASM=path).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
wasm=${WASM:-$build/runtime-wasm/brelvin.wasm}
native=$("$build/bin/avm1_bench" 5)
js=$(node --jitless "$here/workload.js" 1000000 5)
echo "avm1 native:        $native"
echo "node --jitless:     $js"
browser='{}'
if [ -f "$wasm" ]; then
  movie=$(mktemp --suffix=.swf)
  "$build/bin/avm1_bench" --movie "$movie"
  browser=$(node "$here/chromium_bench.mjs" "$wasm" "$movie")
  rm -f "$movie"
  echo "avm1 wasm/chromium: $browser"
fi
node -e '
  const a = JSON.parse(process.argv[1]), b = JSON.parse(process.argv[2]), c = JSON.parse(process.argv[3]);
  if (String(a.result) !== String(b.result)) { console.error("results differ"); process.exit(1); }
  console.log("ratio native / jitless js:   " + (a.median_ms / b.median_ms).toFixed(2));
  if (c.median_ms) {
    if (String(c.result) !== String(b.result)) { console.error("browser result differs"); process.exit(1); }
    console.log("ratio chromium / jitless js: " + (c.median_ms / b.median_ms).toFixed(2));
    console.log("ratio chromium / chromium js (JIT): " + (c.median_ms / c.js_jit_median_ms).toFixed(2));
  }
' "$native" "$js" "$browser"
