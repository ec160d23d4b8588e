#!/usr/bin/env bash
# The fuzzing campaign: builds every fuzz target with clang-14, libFuzzer,
# AddressSanitizer and UBSan (nothing recovered) into a build folder of its
# own, runs each from its dictionary (tests/fuzz/dict/), its committed seeds
# (tests/fuzz/seeds/, the decoders' under tests/runtime/fuzz/seeds/), its
# regression fixtures and, when present, the shared corpus read in place,
# until 10 million executions or HOURS, and prints executions, coverage and
# findings per target.
#
#   tests/fuzz/campaign.sh HOURS
#
# Environment: FUZZ_BUILD (build folder, default build-fuzz/), FUZZ_OUT (runs,
# default FUZZ_BUILD/campaign), FUZZ_JOBS (targets at once, default 5),
# FUZZ_RUNS (executions per target, default 10000000), FUZZ_ONLY (names of
# the targets to run, space separated), FUZZ_SLOW_SECONDS (a unit slower than
# this is kept as a slow unit, default 2), FUZZ_REPORT_ONLY=1 (only the table
# of the runs already in FUZZ_OUT), FUZZ_RESUME=1 (a target goes on from its
# corpus, findings and figures in FUZZ_OUT, for HOURS more), FUZZ_NO_BUILD=1
# (the binaries as they were last built), FUZZ_UNTIL (a time `date -d` reads,
# say "08:20 UTC": no run goes on past it, and no target starts after it).
#
# Every run is niced (FUZZ_NICE, default 19): the machine may be shared.
set -euo pipefail

hours=${1:?usage: tests/fuzz/campaign.sh HOURS}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$repo/build-fuzz}
out=${FUZZ_OUT:-$build/campaign}
jobs=${FUZZ_JOBS:-5}
runs=${FUZZ_RUNS:-10000000}
slow=${FUZZ_SLOW_SECONDS:-2}
seconds=$(awk -v h="$hours" 'BEGIN { s = int(h * 3600); print (s < 1 ? 1 : s) }')
shared_corpus=${VANTREO_SHARED_DIR:-$repo/../shared}/corpus
until_epoch=
if [ -n "${FUZZ_UNTIL:-}" ]; then until_epoch=$(date -d "$FUZZ_UNTIL" +%s); fi
# Seconds left before FUZZ_UNTIL (or a large number without it).
before_deadline() { if [ -n "$until_epoch" ]; then echo $((until_epoch - $(date +%s))); else echo 999999999; fi; }

# name, binary, dictionary, longest input, seed folders (":" separated).
# The slowest targets first, so they hold the slots from the start; the
# decoders held to one codec each (mp3, h263 ...) before the entries that
# pick the codec from their first byte (sound, video).
targets=(
  "swf swf_fuzzer swf 65536 tests/fuzz/seeds/swf:tests/runtime/fuzz/regressions:$shared_corpus/swf"
  "avm2_stage avm2_stage_fuzzer abc 16384 tests/fuzz/seeds/avm2_stage"
  "avm1_stage avm1_stage_fuzzer avm1 4096 tests/fuzz/seeds/avm1_stage"
  "abc abc_fuzzer abc 16384 tests/fuzz/seeds/abc:tests/avm2/fuzz-cases"
  "avm1_actions avm1_actions_fuzzer avm1 4096 tests/fuzz/seeds/avm1_actions"
  "flv flv_fuzzer flv 65536 tests/fuzz/seeds/flv:tests/runtime/fuzz/regressions:$shared_corpus/flv"
  "amf amf_fuzzer amf 16384 tests/fuzz/seeds/amf"
  "h263 h263_fuzzer video 16384 tests/fuzz/seeds/h263"
  "screen screen_fuzzer video 16384 tests/fuzz/seeds/screen"
  "jpeg jpeg_fuzzer jpeg 16384 tests/runtime/fuzz/seeds/jpeg"
  "png png_fuzzer png 16384 tests/runtime/fuzz/seeds/png"
  "gif gif_fuzzer gif 16384 tests/runtime/fuzz/seeds/gif"
  "mp3 mp3_fuzzer sound 16384 tests/fuzz/seeds/mp3"
  "adpcm adpcm_fuzzer sound 16384 tests/fuzz/seeds/adpcm"
  "pcm pcm_fuzzer sound 16384 tests/fuzz/seeds/pcm"
  "lzma lzma_fuzzer lzma 16384 tests/runtime/fuzz/seeds/lzma"
  "inflate inflate_fuzzer inflate 16384 tests/runtime/fuzz/seeds/inflate"
  "http_request http_request_fuzzer http_request 4096 tests/fuzz/seeds/http_request"
  "base64 base64_fuzzer base64 4096 tests/fuzz/seeds/base64"
  "sound sound_fuzzer sound 16384 tests/fuzz/seeds/sound:tests/fuzz/seeds/mp3:tests/fuzz/seeds/adpcm:tests/fuzz/seeds/pcm"
  "video video_fuzzer video 16384 tests/fuzz/seeds/h263:tests/fuzz/seeds/screen:tests/fuzz/seeds/screen2"
)

wanted() { [ -z "${FUZZ_ONLY:-}" ] || [[ " $FUZZ_ONLY " == *" $1 "* ]]; }

report_only=${FUZZ_REPORT_ONLY:-}
if [ -z "$report_only" ]; then
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo/tests/fuzz/campaign" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
binaries=()
for t in "${targets[@]}"; do
  read -r name binary _ <<<"$t"
  if wanted "$name"; then binaries+=("$binary"); fi
done
[ -n "${FUZZ_NO_BUILD:-}" ] || cmake --build "$build" --parallel "${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${binaries[@]}"

# One target until its executions or its time are spent. A crash, timeout or
# out-of-memory unit ends a libFuzzer run (the unit kept under artifacts/);
# the next run goes on from the corpus it grew, up to 100 runs.
run_target() {
  local name=$1 binary=$2 dict=$3 max_len=$4 seed_list=$5
  local dir=$out/$name
  local start=$SECONDS executed=0 round=0 spent=0 left n
  if [ -n "${FUZZ_RESUME:-}" ] && [ -f "$dir/figures" ]; then
    read -r executed round spent <"$dir/figures"
  else
    rm -rf "$dir"
  fi
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local seeds=() s folder
  IFS=: read -ra s <<<"$seed_list"
  for folder in "${s[@]}" "tests/fuzz/regressions/$name"; do
    [[ $folder == /* ]] || folder=$repo/$folder
    if [ -d "$folder" ]; then seeds+=("$folder"); fi
  done
  local first_round=$round
  while :; do
    left=$((seconds - (SECONDS - start)))
    n=$(before_deadline)
    if [ "$n" -lt "$left" ]; then left=$n; fi
    if [ "$left" -le 0 ] || [ "$executed" -ge "$runs" ] || [ "$((round - first_round))" -ge 100 ]; then break; fi
    round=$((round + 1))
    (cd "$dir" && nice -n "${FUZZ_NICE:-19}" "$build/$binary" -runs=$((runs - executed)) -max_total_time="$left" -timeout=10 \
      -rss_limit_mb=2048 -report_slow_units="$slow" -max_len="$max_len" -dict="$repo/tests/fuzz/dict/$dict.dict" \
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus" "${seeds[@]}" >"$dir/log.$round" 2>&1) || true
    n=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$dir/log.$round" | tail -n 1)
    [ -n "$n" ] || n=$(grep -aoE '^#[0-9]+' "$dir/log.$round" | tail -n 1 | tr -d '#' || true)
    executed=$((executed + ${n:-0}))
    echo "$executed $round $((spent + SECONDS - start))" >"$dir/figures"
  done
  echo "finished $name"
}

echo "campaign: ${#binaries[@]} targets, $runs executions or ${seconds}s each, $jobs at once; runs in $out"
for t in "${targets[@]}"; do
  read -r name binary dict max_len seed_list <<<"$t"
  wanted "$name" || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  if [ "$(before_deadline)" -le 0 ]; then echo "not started (past FUZZ_UNTIL): $name"; continue; fi
  echo "started $name"
  run_target "$name" "$binary" "$dict" "$max_len" "$seed_list" &
done
wait
fi

# Executions over all runs; coverage from the last status line of the runs
# ("... cov: E ft: F corp: C/..."), the peak memory from the runs' final
# statistics.
count() { find "$1" -maxdepth 1 -name "$2-*" | wc -l; }
row='%-13s %12s %7s %8s %7s %7s %5s %8s %5s %5s %6s %6s %5s %8s\n'
printf "$row" target executions exec/s edges features corpus crash timeout oom leak slow rss_mb runs seconds
for t in "${targets[@]}"; do
  read -r name _ <<<"$t"
  wanted "$name" || continue
  dir=$out/$name
  [ -d "$dir" ] || continue
  executed= rounds= elapsed=
  if [ -f "$dir/figures" ]; then read -r executed rounds elapsed <"$dir/figures"; fi
  logs=$(ls -v "$dir"/log.* 2>/dev/null || true)
  status=$(xargs -r grep -ahE 'cov: [0-9]+ ft: [0-9]+' <<<"$logs" | tail -n 1 || true)
  edges=$(sed -nE 's/.*cov: ([0-9]+) .*/\1/p' <<<"$status")
  features=$(sed -nE 's/.*ft: ([0-9]+) .*/\1/p' <<<"$status")
  corpus=$(sed -nE 's/.*corp: ([0-9]+).*/\1/p' <<<"$status")
  speed=
  if [ -n "$executed" ] && [ "${elapsed:-0}" -gt 0 ]; then speed=$((executed / elapsed)); fi
  rss=$(xargs -r sed -nE 's/^stat::peak_rss_mb: *([0-9]+).*/\1/p' <<<"$logs" | sort -n | tail -n 1 || true)
  printf "$row" "$name" "${executed:-?}" "${speed:-?}" "${edges:-?}" "${features:-?}" "${corpus:-?}" \
    "$(count "$dir/artifacts" crash)" "$(count "$dir/artifacts" timeout)" "$(count "$dir/artifacts" oom)" \
    "$(count "$dir/artifacts" leak)" "$(count "$dir/artifacts" slow-unit)" "${rss:-?}" "${rounds:-?}" "${elapsed:-?}"
done
echo "findings: $out/<target>/artifacts/ (logs: $out/<target>/log.<run>)"
