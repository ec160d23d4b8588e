#!/usr/bin/env bash
# Video decode speed: the runtime's H.263 decoder natively and as WebAssembly
# (under V8) against ffmpeg decoding the same files on one thread.
#   tests/runtime/bench/video_bench.sh [BUILD_DIR]
# Makes 10-second H.263 FLVs at 640x360 and 1280x720 (30 fps, 2 Mbit/s)
# under <build>/fixtures/runtime/bench/ once, then prints
# frames per second and ms per frame for each decoder and the ratios to ffmpeg.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
media=$build/fixtures/runtime/bench
mkdir -p "$media"
files=()
for size in 640x360 1280x720; do
  f=$media/h263-$size.flv
  [ -s "$f" ] || ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=30" -t 10 -c:v flv1 -b:v 2M "$f"
  files+=("$f")
done

fps_of() { sed -n 's/.* \([0-9.]*\) fps .*/\1/p'; }
for f in "${files[@]}"; do
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
  # ffmpeg decoding the file five times over to nothing on one thread, timed
  # by the wall clock as ours is (its -benchmark rtime); best of three.
  best=""
  for _ in 1 2 3; do
    t=$(ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -stream_loop 4 -i "$f" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  frames=$((frames * 5))
  ffmpeg_fps=$(awk "BEGIN{printf \"%.1f\", $frames / $best}")
  native=$("$build/bin/video-bench" "$f" | fps_of)
  wasm=$(node tests/runtime/bench/video_bench_wasm.mjs "$build/runtime-wasm/video-bench.wasm" "$f" 2>/dev/null | fps_of)
  printf '%s\n' "$(basename "$f"): ffmpeg ${ffmpeg_fps} fps ($(awk "BEGIN{printf \"%.2f\", 1000 / $ffmpeg_fps}") ms/frame)"
  printf '  native %s fps (%s ms/frame) = %sx ffmpeg\n' "$native" "$(awk "BEGIN{printf \"%.2f\", 1000 / $native}")" \
    "$(awk "BEGIN{printf \"%.2f\", $native / $ffmpeg_fps}")"
  printf '  wasm   %s fps (%s ms/frame) = %sx ffmpeg\n' "$wasm" "$(awk "BEGIN{printf \"%.2f\", 1000 / $wasm}")" \
    "$(awk "BEGIN{printf \"%.2f\", $wasm / $ffmpeg_fps}")"
done
