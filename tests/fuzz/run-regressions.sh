#!/bin/sh
# Runs every fixture under REGRESSIONS/<target>/ once through that target's
# fuzz entry (given as target=binary); a fixture that crashes, trips a
# sanitizer or takes longer than 20 s fails the run. A fixture named *.hang
# once ran for seconds past the scripts' budget: it must end within 2 s.
#   run-regressions.sh REGRESSIONS target=binary...
set -u
regressions=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# libFuzzer's "Executed FILE in N ms".
within_bound() {
  case $1 in
    *.hang) ms=$(sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' "$log")
            [ -n "$ms" ] && [ "$ms" -le 2000 ] || { echo "took ${ms:-?} ms"; return 1; } ;;
  esac
}
passed=0
failed=0
for folder in "$regressions"/*/; do
  [ -d "$folder" ] || continue
  target=$(basename "$folder")
  binary=
  for pair in "$@"; do
    [ "${pair%%=*}" = "$target" ] && binary=${pair#*=}
  done
  if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "no fuzz entry for $target (${binary:-not given})"
    failed=$((failed + 1))
    continue
  fi
  for fixture in "$folder"*; do
    [ -f "$fixture" ] || continue
    if "$binary" -timeout=20 -rss_limit_mb=2048 "$fixture" >"$log" 2>&1 && within_bound "$fixture"; then
      passed=$((passed + 1))
    else
      echo "FAILED $target/$(basename "$fixture"):"
      tail -n 30 "$log"
      failed=$((failed + 1))
    fi
  done
done
echo "regressions: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
