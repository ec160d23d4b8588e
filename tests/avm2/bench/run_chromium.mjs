// Times the micro-benchmark in Chromium: the runtime's WebAssembly build runs
// bench.swf in a page, and the time from starting the load to the last trace
// line is reported (median of RUNS_IN_PAGE page loads, 3 by default).
//   node run_chromium.mjs PAGES_DIR BENCH.swf [LINES]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const [pagesDir, swfPath, lineCount = '7'] = process.argv.slice(2);
const runs = Number(process.env.RUNS_IN_PAGE || 3);
const runtimeDir = path.join(pagesDir, 'runtime');
const page = `<!doctype html><meta charset="utf-8"><body>
<script>window.BrelvinPlayer = { config: { publicPath: '/runtime/' } };</script>
<script src="/runtime/engine.js"></script>
<script>
window.runBench = async (lineCount) => {
  const bytes = new Uint8Array(await (await fetch('/bench.swf')).arrayBuffer());
  const el = window.BrelvinPlayer.newest().createPlayer();
  document.body.appendChild(el);
  const control = el.brelvin();
  const lines = [];
  let done;
  const finished = new Promise((r) => (done = r));
  control.traceObserver = (line) => { lines.push(line); if (lines.length === lineCount) done(performance.now()); };
  const start = performance.now();
  // The whole benchmark runs in the first frame: far past a frame's usual budget.
  await control.load({ data: bytes, autoplay: 'on', scriptBudget: 600 });
  const end = await Promise.race([finished, new Promise((r) => setTimeout(() => r(-1), 60000))]);
  el.remove();
  return { ms: end < 0 ? -1 : end - start, lines };
};
</script>`;
const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash' };
const server = http.createServer((req, res) => {
  const url = req.url.split('?')[0];
  let file = null;
  if (url === '/') { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end(page); return; }
  if (url === '/favicon.ico') { res.writeHead(204); res.end(); return; }
  if (url === '/bench.swf') file = swfPath;
  else if (url.startsWith('/runtime/')) file = path.join(runtimeDir, path.basename(url));
  if (!file || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim();
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({ executablePath, args: root ? ['--no-sandbox'] : [] });
try {
  const tab = await browser.newPage();
  tab.on('console', (m) => { if (m.type() === 'error') console.error(m.text()); });
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  const times = [];
  let lines = [];
  for (let i = 0; i < runs; i++) {
    const r = await tab.evaluate((n) => window.runBench(n), Number(lineCount));
    if (r.ms < 0) throw new Error('the benchmark did not finish: ' + JSON.stringify(r.lines));
    times.push(r.ms);
    lines = r.lines;
  }
  times.sort((a, b) => a - b);
  for (const l of lines) console.log(l);
  console.log(`chromium (wasm interpreter): ${Math.round(times[Math.floor((runs - 1) / 2)])} ms`);
} finally {
  await browser.close();
  server.close();
}
