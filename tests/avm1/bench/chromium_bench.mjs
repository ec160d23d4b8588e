// The workload movie in Chromium: the runtime's WebAssembly module runs its
// first frame (the whole loop) while the page times it; the same page then
// times the JavaScript workload with the browser's own engine.
//   node chromium_bench.mjs BRELVIN_WASM WORKLOAD_SWF
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const [wasmPath, swfPath] = process.argv.slice(2);
const files = {
  '/brelvin.wasm': [fs.readFileSync(wasmPath), 'application/wasm'],
  '/workload.swf': [fs.readFileSync(swfPath), 'application/octet-stream'],
  '/workload.js': [fs.readFileSync(path.join(here, 'workload.js')), 'text/javascript'],
  '/': [Buffer.from('<!doctype html><title>avm1 bench</title>'), 'text/html'],
};
const server = http.createServer((req, res) => {
  const f = files[req.url];
  if (!f) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': f[1] });
  res.end(f[0]);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;
const executablePath = execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({ executablePath, args });
try {
  const page = await browser.newPage();
  await page.goto(base + '/');
  const result = await page.evaluate(async () => {
    const [wasm, swf] = await Promise.all([
      fetch('/brelvin.wasm').then((r) => r.arrayBuffer()),
      fetch('/workload.swf').then((r) => r.arrayBuffer()),
    ]);
    let memory;
    // The few WASI calls the core makes; everything else answers "no".
    const wasi = new Proxy({
      clock_time_get: (id, prec, out) => {
        new DataView(memory.buffer).setBigUint64(out, BigInt(Math.round(performance.now() * 1e6)), true);
        return 0;
      },
      random_get: (ptr, len) => { crypto.getRandomValues(new Uint8Array(memory.buffer, ptr, len)); return 0; },
      proc_exit: (code) => { throw new Error('exit ' + code); },
    }, { get: (t, k) => t[k] || (() => 0) });
    const { instance } = await WebAssembly.instantiate(wasm, {
      wasi_snapshot_preview1: wasi,
      brelvin: new Proxy({}, { get: () => () => 0 }),
    });
    const x = instance.exports;
    memory = x.memory;
    if (x._initialize) x._initialize();
    const bytes = new Uint8Array(swf);
    const times = [];
    let traced = '';
    for (let run = 0; run < 5; run++) {
      const ptr = x.brelvin_alloc(bytes.length);
      new Uint8Array(memory.buffer, ptr, bytes.length).set(bytes);
      const h = x.brelvin_create(ptr, bytes.length, 0, 0, 0);
      x.brelvin_free(ptr);
      if (!h) return { error: 'create failed' };
      x.brelvin_set_playing(h, 1);
      const t0 = performance.now();
      x.brelvin_advance(h, 50);
      times.push(performance.now() - t0);
      const out = x.brelvin_take_output(h);
      const view = new DataView(memory.buffer);
      const count = view.getUint32(out, true);
      let at = out + 4;
      for (let i = 0; i < count; i++) {
        const kind = view.getUint8(at);
        const len = view.getUint32(at + 1, true);
        const line = new TextDecoder().decode(new Uint8Array(memory.buffer, at + 5, len));
        if (kind === 0) traced = line;
        at += 5 + len;
      }
      x.brelvin_destroy(h);
    }
    times.sort((a, b) => a - b);
    // The same algorithm with the browser's own (JIT) engine.
    const src = await fetch('/workload.js').then((r) => r.text());
    const body = src.slice(src.indexOf('function run'), src.indexOf('const n ='));
    const run = new Function(body + '; return run;')();
    const jsTimes = [];
    let jsResult;
    for (let r = 0; r < 5; r++) {
      const t0 = performance.now();
      jsResult = run(1000000);
      jsTimes.push(performance.now() - t0);
    }
    jsTimes.sort((a, b) => a - b);
    return { result: traced, median_ms: times[2], js_result: jsResult, js_jit_median_ms: jsTimes[2] };
  });
  console.log(JSON.stringify(result));
} finally {
  await browser.close();
  server.close();
}
