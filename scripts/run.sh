#!/usr/bin/env bash
# Installs, builds and starts Vantreo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
exec build/bin/vantreo
