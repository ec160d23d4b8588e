#!/usr/bin/env bash
# Sound decode speed: the runtime's decoders natively and as WebAssembly
# (under V8, the engine of Chromium) against ffmpeg decoding the same files
# on one thread, in seconds of audio per second; and the mixer's cost for
# 8 voices.
#   tests/runtime/bench/sound_bench.sh [BUILD_DIR]
# Makes 300-second ADPCM and MP3 (128 kbit/s stereo) FLVs under
# <build>/fixtures/runtime/bench/ once (Nellymoser has no decoder here).
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
media=$build/fixtures/runtime/bench
mkdir -p "$media"
tone="aevalsrc=0.6*sin(2*PI*440*t)+0.25*sin(2*PI*2900*t)|0.5*sin(2*PI*660*t)-0.3*sin(2*PI*1800*t):s=44100:d=300"
files=()
for codec in adpcm_swf libmp3lame; do
  f=$media/sound-$codec.flv
  [ -s "$f" ] || ffmpeg -nostdin -v error -y -f lavfi -i "$tone" -c:a $codec "$f"
  files+=("$f")
done

rate_of() { sed -n 's/.* \([0-9.]*\) audio s\/s/\1/p'; }
for f in "${files[@]}"; do
  # ffmpeg's own user time (-benchmark) decoding to nothing, one thread,
  # best of three.
  best=""
  for _ in 1 2 3; do
    t=$(ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -i "$f" -f null - 2>&1 | sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p')
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  ffmpeg_rate=$(awk "BEGIN{printf \"%.1f\", 300 / $best}")
  native=$("$build/bin/sound-bench" "$f" | rate_of)
  # node may crash on exit after a large WASI run; the figure is printed by then.
  wasm=$( (node tests/runtime/bench/video_bench_wasm.mjs "$build/runtime-wasm/sound-bench.wasm" "$f" 2>/dev/null || true) | rate_of)
  echo "$(basename "$f"): ffmpeg ${ffmpeg_rate} audio s/s (demuxing included)"
  echo "  native $native audio s/s = $(awk "BEGIN{printf \"%.2f\", $native / $ffmpeg_rate}")x ffmpeg"
  echo "  wasm   $wasm audio s/s = $(awk "BEGIN{printf \"%.2f\", $wasm / $ffmpeg_rate}")x ffmpeg"
done
echo "native: $("$build/bin/sound-bench" --mixer)"
echo "wasm:   $(node tests/runtime/bench/video_bench_wasm.mjs "$build/runtime-wasm/sound-bench.wasm" --mixer 2>/dev/null || true)"
