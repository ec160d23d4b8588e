// The page server answers from the compiled catalogue exactly as the host's
// web view would: one table of requests and what each must get back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { connect } from "node:net";
import { startPageServer, launchBrowser, openPage, type RunningServer } from "../harness.ts";

let server: RunningServer;
before(async () => { server = await startPageServer(); });
after(async () => { await server.stop(); });

async function get(path: string, init?: RequestInit) {
  const res = await fetch(server.url + path, init);
  return { res, bytes: new Uint8Array(await res.arrayBuffer()) };
}

// Sends raw bytes and returns everything the server answers before it closes.
function raw(request: string | Buffer): Promise<string> {
  const port = Number(new URL(server.url).port);
  return new Promise((resolve, reject) => {
    const socket = connect(port, "127.0.0.1", () => socket.end(request));
    let reply = "";
    socket.on("data", (d) => { reply += d.toString("latin1"); });
    socket.on("end", () => resolve(reply));
    socket.on("error", reject);
  });
}

test("each request gets the entry and type it should", async () => {
  const index = (await get("index.html")).bytes;
  const cases: Array<{ path: string; type: string; sameAs?: string; head?: string }> = [
    { path: "shell/index.html", type: "text/html" },
    { path: "assets/shell-dDdpYAWx.js", type: "text/javascript" },
    { path: "assets/shell-BhIVpiwk.css", type: "text/css" },
    { path: "runtime-files.json", type: "application/json" },
    { path: "runtime/brelvin.wasm", type: "application/wasm", head: "\0asm" },
    { path: "runtime/flv-shell.swf", type: "application/x-shockwave-flash" },
    { path: "media/demo.swf", type: "application/x-shockwave-flash" },
    { path: "media/sample-h263.flv", type: "video/x-flv" },
    { path: "assets/icon-TLJ86-HC.ico", type: "image/vnd.microsoft.icon" },
    { path: "", type: "text/html", sameAs: "index.html" },
    { path: "builder", type: "text/html", sameAs: "builder/index.html" },
    { path: "builder/", type: "text/html", sameAs: "builder/index.html" },
    { path: "no/such/file.js", type: "text/javascript", sameAs: "index.html" },
    { path: "no/such/page", type: "text/html", sameAs: "index.html" },
    { path: "vorureduvi.js?v=22", type: "text/javascript", sameAs: "vorureduvi.js" },
    { path: "vorureduvi.css#x", type: "text/css", sameAs: "assets/player-BJl-jBHi.css" },
    { path: "%72untime-files.json", type: "application/json", sameAs: "runtime-files.json" },
  ];
  for (const c of cases) {
    const { res, bytes } = await get(c.path);
    assert.equal(res.status, 200, c.path);
    assert.equal(res.headers.get("content-type"), c.type, c.path);
    assert.equal(res.headers.get("access-control-allow-origin"), server.url.replace(/\/$/, ""), c.path);
    if (c.sameAs) assert.deepEqual(bytes, (await get(c.sameAs)).bytes, `${c.path} serves ${c.sameAs}`);
    if (c.head) assert.equal(Buffer.from(bytes.subarray(0, c.head.length)).toString("latin1"), c.head, c.path);
    if (c.path === "no/such/file.js") assert.deepEqual(bytes, index);
  }
});

test("runtime-files.json lists the four runtime files", async () => {
  const res = await fetch(server.url + "runtime-files.json");
  assert.deepEqual(await res.json(), ["engine.js", "core.brelvin.js", "brelvin.wasm", "flv-shell.swf"]);
});

test("HEAD and ranged requests get the whole entry's status and headers", async () => {
  const whole = await get("runtime/brelvin.wasm");
  const head = await fetch(server.url + "runtime/brelvin.wasm", { method: "HEAD" });
  assert.equal(head.status, 200);
  assert.equal(head.headers.get("content-type"), "application/wasm");
  assert.equal(Number(head.headers.get("content-length")), whole.bytes.length);
  const ranged = await get("runtime/brelvin.wasm", { headers: { Range: "bytes=0-3" } });
  assert.equal(ranged.res.status, 200);
  assert.deepEqual(ranged.bytes, whole.bytes);
});

test("malformed or oversized requests get a clear 400 and the server lives on", async () => {
  const bad = [
    "GARBAGE\r\n\r\n",
    "GET / HTTP/9.9\r\n\r\n",
    "GET relative HTTP/1.1\r\n\r\n",
    "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
    `GET /${"a".repeat(20000)} HTTP/1.1\r\n\r\n`,
    "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
  ];
  for (const request of bad) {
    const reply = await raw(request);
    assert.match(reply, /^HTTP\/1\.1 400 Bad Request\r\n/, JSON.stringify(request.slice(0, 40)));
  }
  const big = await raw("POST / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n");
  assert.match(big, /^HTTP\/1\.1 413 /);
  assert.equal((await fetch(server.url + "index.html")).status, 200);
});

test("keep-alive connections answer several requests in turn", async () => {
  const reply = await raw("GET /runtime-files.json HTTP/1.1\r\n\r\nHEAD /index.html HTTP/1.1\r\nConnection: close\r\n\r\n");
  const statuses = reply.match(/HTTP\/1\.1 200 OK/g) ?? [];
  assert.equal(statuses.length, 2);
});

test("concurrent requests are all answered completely", async () => {
  const expected = (await get("vorureduvi.js")).bytes;
  const replies = await Promise.all(Array.from({ length: 64 }, () => get("vorureduvi.js")));
  for (const { res, bytes } of replies) {
    assert.equal(res.status, 200);
    assert.deepEqual(bytes, expected);
  }
});

test("the builder page loads in Chromium with its module script", async () => {
  const browser = await launchBrowser();
  try {
    const { page, consoleErrors } = await openPage(browser, server.url + "shell/index.html");
    const scripts = await page.evaluate(() =>
      performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
    assert.ok(scripts.includes("/assets/shell-dDdpYAWx.js"), scripts.join(", "));
    assert.equal(await page.evaluate(() => typeof WebAssembly.compileStreaming), "function");
    const streamed = await page.evaluate(async () => {
      try {
        await WebAssembly.compileStreaming(fetch("../runtime/brelvin.wasm"));
        return "compiled";
      } catch (e) { return String(e); }
    });
    assert.equal(streamed, "compiled");
    assert.deepEqual(consoleErrors.filter((e) => /Failed to load|MIME/.test(e)), []);
  } finally {
    await browser.close();
  }
});
