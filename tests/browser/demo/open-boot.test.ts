// The boot fetch of open-boot.js in Chromium: answers from the page's wasm
// table (plain and gzip entries), full reads from disk for a file: page, and
// the "cannot read" failure for a file that is not there.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import type { Browser, Page } from "playwright-core";
import { buildDir, launchBrowser, openPage, startFixtureServer, type RunningServer } from "../harness.ts";

// The smallest valid WebAssembly module, with one exported function answering 42.
const wasmModule = Uint8Array.from([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f,
  0x03, 0x02, 0x01, 0x00,
  0x07, 0x08, 0x01, 0x04, 0x6d, 0x61, 0x69, 0x6e, 0x00, 0x00,
  0x0a, 0x06, 0x01, 0x04, 0x00, 0x41, 0x2a, 0x0b,
]);
const mediaBytes = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7) & 0xff);

let folder: string;
let browser: Browser;
let server: RunningServer;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "vantreo-open-boot-"));
  copyFileSync(join(buildDir, "pages/open-boot.js"), join(folder, "open-boot.js"));
  writeFileSync(join(folder, "page.html"), '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,"><script src="./open-boot.js"></script>');
  mkdirSync(join(folder, "runtime"));
  writeFileSync(join(folder, "runtime/brelvin.wasm"), wasmModule);
  writeFileSync(join(folder, "media.flv"), mediaBytes);
  server = await startFixtureServer(folder);
  // Chromium refuses every read from a file: page without this switch.
  browser = await launchBrowser(["--allow-file-access-from-files"]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(folder, { recursive: true, force: true });
});

interface Answer {
  status: number;
  type: string | null;
  length: string | null;
  bytes: number[];
}

// Runs the page's fetch and returns the answer, or the failure's message as text.
function fetchIn(page: Page, address: string, init?: RequestInit): Promise<Answer | string> {
  return page.evaluate(async ([address, init]) => {
    try {
      const response = await fetch(address, init ?? undefined);
      return {
        status: response.status,
        type: response.headers.get("Content-Type"),
        length: response.headers.get("Content-Length"),
        bytes: [...new Uint8Array(await response.arrayBuffer())],
      };
    } catch (error) {
      return (error as Error).message;
    }
  }, [address, init ?? null] as const);
}

const base64 = (bytes: Uint8Array): string => Buffer.from(bytes).toString("base64");

test("a served page answers table entries, plain and gzip, by file name", async () => {
  const { page, consoleErrors } = await openPage(browser, `${server.url}page.html`);
  const plain = Uint8Array.from({ length: 600 }, (_, i) => (i * 13) & 0xff);
  await page.evaluate((table) => { (window as { BRELVIN_WASM?: unknown }).BRELVIN_WASM = table; }, {
    "brelvin.wasm": base64(gzipSync(wasmModule)),
    "extra.wasm": base64(plain),
  });
  const cases: [string, Uint8Array][] = [
    ["./runtime/brelvin.wasm?v=22", wasmModule],
    ["http://127.0.0.1:9/far/away/brelvin.wasm", wasmModule],
    [new URL("lib/extra.wasm", server.url).href, plain],
  ];
  for (const [address, bytes] of cases) {
    assert.deepEqual(await fetchIn(page, address), {
      status: 200, type: "application/wasm", length: String(bytes.length), bytes: [...bytes],
    }, address);
  }
  // Files the table does not hold come from the server, range and all.
  const ranged = await fetchIn(page, "media.flv", { headers: { Range: "bytes=0-9" } });
  assert.equal((ranged as Answer).status, 206);
  assert.deepEqual((ranged as Answer).bytes, [...mediaBytes.subarray(0, 10)]);
  assert.deepEqual(consoleErrors, []);
});

test("streaming compilation works on a table entry and on a served file", async () => {
  const { page } = await openPage(browser, `${server.url}page.html`);
  // The fixture server sends .wasm as application/octet-stream, which streaming refuses.
  const results = await page.evaluate(async (table) => {
    const answers: number[] = [];
    for (const address of ["runtime/brelvin.wasm", "elsewhere/brelvin.wasm?x=1"]) {
      const { instance } = await WebAssembly.instantiateStreaming(fetch(address), {});
      answers.push((instance.exports.main as () => number)());
      (window as { BRELVIN_WASM?: unknown }).BRELVIN_WASM = table;
    }
    return answers;
  }, { "brelvin.wasm": base64(gzipSync(wasmModule)) });
  assert.deepEqual(results, [42, 42]);
});

test("a page opened from disk reads files in full, whatever the request asks for", async () => {
  const { page, consoleErrors } = await openPage(browser, pathToFileURL(join(folder, "page.html")).href);
  assert.deepEqual(await fetchIn(page, "media.flv", { method: "HEAD", headers: { Range: "bytes=0-9" } }), {
    status: 200, type: "application/octet-stream", length: String(mediaBytes.length), bytes: [...mediaBytes],
  });
  assert.deepEqual(await fetchIn(page, "runtime/brelvin.wasm?v=1"), {
    status: 200, type: "application/wasm", length: String(wasmModule.length), bytes: [...wasmModule],
  });
  const answer = await page.evaluate(async () => {
    const { instance } = await WebAssembly.instantiateStreaming(fetch("./runtime/brelvin.wasm"), {});
    return (instance.exports.main as () => number)();
  });
  assert.equal(answer, 42);
  assert.deepEqual(consoleErrors, []);
});

test("a missing file on disk fails with its address", async () => {
  const { page } = await openPage(browser, pathToFileURL(join(folder, "page.html")).href);
  for (const address of ["runtime/missing.wasm", "./media/none.flv?v=2"]) {
    assert.equal(await fetchIn(page, address), `无法读取 ${address}`);
  }
});
