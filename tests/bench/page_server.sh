#!/usr/bin/env bash
# Serving the largest catalogue entry (kept decoded after its first request) from the page
# server, side by side with python3's http.server serving the same file from
# disk; and the page server's resident memory at start and after serving every
# entry once.
#   tests/bench/page_server.sh [build dir] [key]
# (needs wrk; default build dir: build; default key: the largest entry)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

largest=${2:-}
[ -n "$largest" ] || largest=$(node -e '
  const fs = require("fs"); const m = JSON.parse(fs.readFileSync("web/pages.json", "utf8"));
  let best = null;
  for (const e of m.entries) { const s = fs.statSync(process.argv[1] + e.key).size; if (!best || s > best.s) best = { k: e.key, s }; }
  console.log(best.k);' "$build/pages")
echo "largest entry: $largest ($(stat -c %s "$build/pages$largest") bytes)"

out=$(mktemp); "$build/bin/vantreo-pages" --port 0 > "$out" & pages_pid=$!
docroot=$(mktemp -d); mkdir -p "$docroot$(dirname "$largest")"; cp "$build/pages$largest" "$docroot$largest"
python3 -m http.server 0 --bind 127.0.0.1 --directory "$docroot" > "$docroot.log" 2>&1 & py_pid=$!
trap 'kill $pages_pid $py_pid 2>/dev/null; rm -rf "$docroot" "$docroot.log" "$out"' EXIT
sleep 1
pages_url=$(head -1 "$out")
py_port=$(grep -oE 'port [0-9]+' "$docroot.log" | grep -oE '[0-9]+' | head -1)
rss() { awk '/VmRSS/ {print $2}' /proc/$1/status; }
echo "page server RSS at start: $(rss $pages_pid) KiB"

node -e '
  const m = JSON.parse(require("fs").readFileSync("web/pages.json", "utf8"));
  (async () => { for (const e of m.entries) await (await fetch(process.argv[1] + e.key.slice(1))).arrayBuffer(); })();' "$pages_url"
echo "page server RSS after serving every entry once: $(rss $pages_pid) KiB"

bench() { wrk -t2 -c8 -d5s --latency "$1" | awk '/Requests\/sec|Transfer\/sec|^ +50%|^ +99%/'; }
echo "== page server ${pages_url}${largest#/}"; bench "${pages_url}${largest#/}"
echo "== python3 http.server (file from disk)"; bench "http://127.0.0.1:${py_port}${largest}"

