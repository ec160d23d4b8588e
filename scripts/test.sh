#!/usr/bin/env bash
# Installs, builds and runs every test: C++ (ctest), page logic (node's test
# runner) and the pages in Chromium against the loopback page server.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh || exit 1

status=0
echo "== C++ tests (ctest)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900 || status=1
echo "== C++ tests under AddressSanitizer and UBSan (build-sanitize/)"
scripts/test-sanitize.sh || status=1
echo "== page type check"
npx tsc --noEmit -p tsconfig.json || status=1
echo "== page lint"
npm run --silent lint || status=1
echo "== page unit tests"
npm run --silent test:unit || status=1
echo "== browser tests"
npm run --silent test:browser || status=1
exit $status
