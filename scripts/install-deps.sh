#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, then the npm
# packages from the lock file. Does nothing that is already done.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -vE '^\s*(#|$)' scripts/packages-debian.txt)
# A node from elsewhere (newer than Debian's) is fine; only fetch Debian's when none is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  wanted=("${wanted[@]/#nodejs/}"); wanted=("${wanted[@]/#npm/}")
fi
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "$pkg" ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing Debian packages: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages, only when the lock file changed since the last install.
stamp=node_modules/.lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
