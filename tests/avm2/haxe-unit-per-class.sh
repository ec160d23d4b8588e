#!/bin/bash
# The Haxe unit suite with one SWF per test class (1,093 of them) and the
# whole-suite SWF, each against node's run of the same tests. Building the
# per-class SWFs takes about 25 minutes on 15 cores, which is why ctest runs
# the whole-suite SWF alone (avm2_haxe_unit_suite); this is for many-core
# machines. The work folder keeps its build between runs, so a second run
# rebuilds only what changed.
#   tests/avm2/haxe-unit-per-class.sh [build dir, default build] [jobs, default nproc]
# Exits 0 only when every assertion passes in both; reports in
# BUILD/tests/avm2/haxe-unit-per-class/results/.
set -eu
cd "$(dirname "$0")/../.."
build="$(cd "${1:-build}" && pwd)"
jobs="${2:-$(nproc)}"
suite="$(cd "${VANTREO_SHARED_DIR:-../shared}/conformance/haxe-unit" && pwd)"
work="$build/tests/avm2/haxe-unit-per-class"
mkdir -p "$work"
# Times kept, so the suite's own build sees only what really changed.
cp -rpT "$suite" "$work"
chmod -R u+w "$work"  # the shared folder may come without write bits
cat tests/avm2/haxe-unit-target-differences.txt >> "$work/target-differences.txt"
# The suite's scripts are CommonJS; the repository's package.json says module.
echo '{"type": "commonjs"}' > "$work/package.json"
"$work/run.sh" "$build/bin/swf-run" --jobs "$jobs"
