#!/usr/bin/env bash
# Idle frames after a large program has run: the Haxe unit suite's
# whole-suite SWF runs all its tests in its first frame and then only idles,
# against a small movie that idles from the start. The cost of a frame is
# the time of `frames` more frames over the time of a short run, per frame,
# each run the quickest of three: the suite's first frame alone varies by
# more than many idle frames take.
#   tests/bench/idle_frames.sh [build dir, default build] [frames, default 1000000]
# Needs the whole-suite SWF that the ctest avm2_haxe_unit_suite builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
frames=${2:-1000000}
large="$build/tests/avm2/haxe-unit/suite/build/swf/all.swf"
small="$build/tests/avm2/checks/Semantics.swf"
[ -f "$large" ] || { echo "no $large: run ctest -R avm2_haxe_unit_suite first"; exit 1; }
seconds() {  # FILE FRAMES: the quickest of three runs
  local start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$build/bin/swf-run" "$1" --frames "$2" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end $start"
  done | awk '{ t = $1 - $2; if (NR == 1 || t < best) best = t } END { printf "%.6f\n", best }'
}
per_frame() {  # FILE: ms per idle frame
  local short long
  short=$(seconds "$1" 10)
  long=$(seconds "$1" $((frames + 10)))
  echo "($long - $short) * 1000 / $frames" | bc -l
}
large_ms=$(per_frame "$large")
small_ms=$(per_frame "$small")
printf 'idle frame after the whole Haxe suite: %.4f ms\n' "$large_ms"
printf 'idle frame of a small movie:          %.4f ms\n' "$small_ms"
printf 'ratio: %.1f\n' "$(echo "$large_ms / $small_ms" | bc -l)"
