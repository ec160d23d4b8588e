#!/bin/sh
# The AS3 micro-benchmark: Bench.hx compiled by haxe to SWF (run natively by
# swf-run, and in Chromium by the WebAssembly build) and to JavaScript (run
# by node --jitless, an interpreter too), each timed over whole runs (best
# of 3). The Chromium run needs the built page tree (BUILD_DIR/pages).
#   tests/avm2/bench/run_benchmark.sh [BUILD_DIR]     (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
swf_run=$build/bin/swf-run
[ -x "$swf_run" ] || { echo "no $swf_run: build the swf-run target first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
haxe -cp "$here" -main Bench -swf "$work/bench.swf" -swf-version 10 -D native-trace
haxe -cp "$here" -main Bench -js "$work/bench.js"

best() {  # best wall time in ms of three runs of "$@"; output kept in $work/out
  b=""
  for i in 1 2 3; do
    s=$(date +%s%N)
    "$@" > "$work/out" 2> "$work/err"
    e=$(date +%s%N)
    t=$(( (e - s) / 1000000 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
native=$(best "$swf_run" "$work/bench.swf" --frames 1)
cp "$work/out" "$work/native.txt"
node_ms=$(best node --jitless "$work/bench.js")
cp "$work/out" "$work/node.txt"
if ! cmp -s "$work/native.txt" "$work/node.txt"; then
  echo "the two builds disagree:" >&2
  diff "$work/native.txt" "$work/node.txt" >&2 || true
  exit 1
fi
cat "$work/native.txt"
echo "swf-run (native interpreter): ${native} ms"
echo "node --jitless:               ${node_ms} ms"
awk -v a="$native" -v b="$node_ms" 'BEGIN { printf "ratio native / node --jitless: %.2f\n", a / b }'
if [ -f "$build/pages/runtime/brelvin.wasm" ]; then
  node "$here/run_chromium.mjs" "$build/pages" "$work/bench.swf" > "$work/chromium.txt"
  chromium_ms=$(sed -n 's/^chromium (wasm interpreter): \([0-9]*\) ms$/\1/p' "$work/chromium.txt")
  head -6 "$work/chromium.txt" | cmp -s - "$work/node.txt" || { echo "the Chromium run disagrees" >&2; exit 1; }
  echo "chromium (wasm interpreter):  ${chromium_ms} ms"
  awk -v a="$chromium_ms" -v b="$node_ms" 'BEGIN { printf "ratio chromium / node --jitless: %.2f\n", a / b }'
fi
