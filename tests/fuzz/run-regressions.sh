#!/bin/sh
# Runs every fixture under REGRESSIONS/<target>/ once through that target's
# fuzz entry (given as target=binary); a fixture that crashes, trips a
# sanitizer or takes longer than the bound fails the run.
#   run-regressions.sh REGRESSIONS target=binary...
set -u
regressions=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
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
    if "$binary" -timeout=20 -rss_limit_mb=2048 "$fixture" >"$log" 2>&1; then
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
