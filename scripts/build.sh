#!/usr/bin/env bash
# Installs what is missing and builds everything (host, tools, runtime for
# both targets, page tree, catalogue, tests) into build/. Incremental.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "$(nproc)"
