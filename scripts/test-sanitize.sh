#!/usr/bin/env bash
# Builds the runtime core and its self-contained C++ tests with
# AddressSanitizer and UBSan (runtime/cmake/sanitize/, folder build-sanitize/) and runs
# them; any finding fails the test that hit it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-sanitize/CMakeCache.txt ]; then
  cmake -S runtime/cmake/sanitize -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build build-sanitize --parallel "$(nproc)"
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 600
