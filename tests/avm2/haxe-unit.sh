#!/bin/bash
# The Haxe unit suite's whole-suite SWF against node's run of the same tests.
#   haxe-unit.sh SUITE_DIR WORK_DIR SWF_RUN KNOWN_FAILURES TARGET_DIFFERENCES
# Builds only the two whole-suite programs (the per-class build takes far
# longer: run SUITE_DIR/run.sh for it), runs them, and passes when the
# assertions lost are exactly those the known-failures file lists (one
# "class count reason" a line). TARGET_DIFFERENCES joins the suite's own
# list of node assertions the flash build makes elsewhere.
set -eu
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
suite="$(abs "$1")"; work="$2"; swfrun="$(abs "$3")"; known="$(abs "$4")"; differences="$(abs "$5")"
mkdir -p "$work"
rm -rf "$work/suite"
cp -r "$suite" "$work/suite"
chmod -R u+w "$work/suite"  # the shared folder may come without write bits
rm -rf "$work/suite/build" "$work/suite/results"
cat "$differences" >> "$work/suite/target-differences.txt"
# The suite's scripts are CommonJS; the repository's package.json says module.
echo '{"type": "commonjs"}' > "$work/suite/package.json"
cd "$work/suite"
mkdir -p build/lists build/js build/swf results/all
./listall.sh > build/lists/all.txt
(cd haxe-tests &&
  haxe ../common.hxml -D conf_list=../build/lists/all.txt -D conf_group=all -D conf_manifest=../build/js/manifest.txt -js ../build/js/all.js > ../build/js.log 2>&1 &&
  haxe ../common.hxml ../flash.hxml -D conf_list=../build/lists/all.txt -D conf_group=all -D conf_manifest=../build/swf/manifest.txt -swf ../build/swf/all.swf > ../build/swf.log 2>&1)
node build/js/all.js > results/node.out 2> /dev/null || true  # its report, not its status, is the oracle
timeout 300 "$swfrun" build/swf/all.swf --frames 100 > results/all/all.out 2> results/all/all.err || true
node tools/compare.js --adjust target-differences.txt --expected results/node.out --manifest build/swf/manifest.txt \
  --js-manifest build/js/manifest.txt --label "whole-suite SWF as built" --report results/report.all.txt results/all/all.out > /dev/null || true
tail -1 results/report.all.txt
lost=$(tail -1 results/report.all.txt | awk '{print $4 - $2}')
allowed=$(grep -v '^#' "$known" | awk 'NF {s += $2} END {print s + 0}')
grep -v '^#' "$known" | awk 'NF {print $1}' | while read -r cls; do
  grep -q "^$cls: " results/report.all.txt || { echo "known failure $cls no longer differs: take it off the list"; exit 1; }
done
[ "$lost" = "$allowed" ] || { echo "lost $lost assertions, $allowed known (see $work/suite/results/report.all.txt)"; exit 1; }
