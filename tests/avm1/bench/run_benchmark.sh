#!/bin/sh
# The AVM1 micro-benchmark: the workload on our script machine (native build)
# against the same algorithm in JavaScript under node --jitless.
#   tests/avm1/bench/run_benchmark.sh [build-dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
native=$("$build/bin/avm1_bench" 5)
js=$(node --jitless "$here/workload.js" 1000000 5)
echo "avm1 native:        $native"
echo "node --jitless:     $js"
node -e '
  const a = JSON.parse(process.argv[1]), b = JSON.parse(process.argv[2]);
  if (String(a.result) !== String(b.result)) { console.error("results differ"); process.exit(1); }
  console.log("ratio (avm1 / jitless js): " + (a.median_ms / b.median_ms).toFixed(2));
' "$native" "$js"
