#!/bin/sh
# The AS3 micro-benchmark: Bench.hx compiled by haxe to SWF (run natively by
# swf-run, and in Chromium by the WebAssembly build) and to JavaScript (run
# by node --jitless, an interpreter too), each timed over whole runs (median
# of RUNS, 5 by default): every section together, then each alone. The
# Chromium run needs the built page tree (BUILD_DIR/pages).
#   tests/avm2/bench/run_benchmark.sh [BUILD_DIR [SECTION...]]   (default: build, all)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
sections=${*:-numeric properties calls strings arrays maps building}
runs=${RUNS:-5}
swf_run=$build/bin/swf-run
[ -x "$swf_run" ] || { echo "no $swf_run: build the swf-run target first" >&2; exit 1; }
chromium=
[ -f "$build/pages/runtime/brelvin.wasm" ] && chromium=yes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() {  # median wall time in ms of $runs runs of "$@"; output kept in $work/out
  for i in $(seq "$runs"); do
    s=$(date +%s%N)
    "$@" > "$work/out" 2> "$work/err"
    e=$(date +%s%N)
    echo $(( (e - s) / 1000000 ))
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# One line per workload: name, milliseconds of each build, the ratios.
measure() {  # NAME [HAXE_DEFINE...]
  name=$1
  shift
  haxe -cp "$here" -main Bench -swf "$work/bench.swf" -swf-version 10 -D native-trace "$@"
  haxe -cp "$here" -main Bench -js "$work/bench.js" "$@"
  native=$(median "$swf_run" "$work/bench.swf" --frames 1 --script-budget 600)
  cp "$work/out" "$work/native.txt"
  node_ms=$(median node --jitless "$work/bench.js")
  cp "$work/out" "$work/node.txt"
  if ! cmp -s "$work/native.txt" "$work/node.txt"; then
    echo "the two builds disagree on $name:" >&2
    diff "$work/native.txt" "$work/node.txt" >&2 || true
    exit 1
  fi
  line=$(awk -v n="$name" -v a="$native" -v b="$node_ms" \
    'BEGIN { printf "%-11s native %6d ms  node --jitless %6d ms  native/node %5.2f", n, a, b, a / b }')
  if [ -n "$chromium" ]; then
    lines=$(wc -l < "$work/node.txt")
    RUNS_IN_PAGE=$runs node "$here/run_chromium.mjs" "$build/pages" "$work/bench.swf" "$lines" > "$work/chromium.txt"
    chromium_ms=$(sed -n 's/^chromium (wasm interpreter): \([0-9]*\) ms$/\1/p' "$work/chromium.txt")
    head -n "$lines" "$work/chromium.txt" | cmp -s - "$work/node.txt" || { echo "the Chromium run disagrees on $name" >&2; exit 1; }
    line="$line$(awk -v a="$chromium_ms" -v b="$node_ms" \
      'BEGIN { printf "  chromium %6d ms  chromium/node %5.2f", a, a / b }')"
  fi
  echo "$line"
}

measure all
for s in $sections; do measure "$s" -D "section=$s"; done
