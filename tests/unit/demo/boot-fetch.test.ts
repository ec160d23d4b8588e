import { test } from "node:test";
import assert from "node:assert/strict";
import { gzipSync } from "node:zlib";
import { randomBytes } from "node:crypto";
import {
  NO_FETCH, NO_GUNZIP, decodeBase64, fileNameOf, makeBootFetch, requestAddress, withInstantiateFallback,
  type BootEnvironment, type Bytes, type WasmTable,
} from "../../../web/demo/boot-fetch";

const wasmBytes = Uint8Array.of(0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00);
const base64 = (bytes: Uint8Array): string => Buffer.from(bytes).toString("base64");

async function gunzip(bytes: Bytes): Promise<Bytes> {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

interface Calls {
  native: [unknown, unknown][];
  local: string[];
}

function environment(overrides: Partial<BootEnvironment> & { tableValue?: WasmTable } = {}): {
  bootFetch: typeof fetch;
  calls: Calls;
} {
  const calls: Calls = { native: [], local: [] };
  const env: BootEnvironment = {
    table: () => overrides.tableValue,
    fromDisk: () => false,
    nativeFetch: (async (input: unknown, init: unknown) => {
      calls.native.push([input, init]);
      return new Response("from the network");
    }) as typeof fetch,
    readLocal: async (address) => {
      calls.local.push(address);
      return null;
    },
    gunzip,
    ...overrides,
  };
  return { bootFetch: makeBootFetch(env), calls };
}

test("the address and file name of every kind of request", () => {
  const cases: [unknown, string, string][] = [
    ["runtime/brelvin.wasm?v=3", "runtime/brelvin.wasm?v=3", "brelvin.wasm"],
    [new URL("http://host/a/b/brelvin.wasm?x=/y"), "http://host/a/b/brelvin.wasm?x=/y", "brelvin.wasm"],
    [new Request("http://host/runtime/engine.js"), "http://host/runtime/engine.js", "engine.js"],
    [{ href: "/x/core.brelvin.js" }, "/x/core.brelvin.js", "core.brelvin.js"],
    [{ url: "flv-shell.swf?t=1" }, "flv-shell.swf?t=1", "flv-shell.swf"],
    [{ href: 7, url: "media/a.flv" }, "media/a.flv", "a.flv"],
    [42, "42", "42"],
    ["folder/", "folder/", ""],
  ];
  for (const [input, address, name] of cases) {
    assert.equal(requestAddress(input), address);
    assert.equal(fileNameOf(address), name);
  }
});

test("a table entry answers by file name from any folder, with or without a query", async () => {
  const { bootFetch, calls } = environment({ tableValue: { "brelvin.wasm": base64(wasmBytes) } });
  for (const address of ["brelvin.wasm", "./runtime/brelvin.wasm?v=22", "http://elsewhere/deep/brelvin.wasm"]) {
    const response = await bootFetch(address);
    assert.equal(response.status, 200);
    assert.equal(response.headers.get("Content-Type"), "application/wasm");
    assert.equal(response.headers.get("Content-Length"), "8");
    assert.deepEqual(new Uint8Array(await response.arrayBuffer()), wasmBytes);
  }
  assert.equal(calls.native.length, 0);
});

test("a gzip-compressed entry is decompressed, a plain one used unchanged", async () => {
  const body = new TextEncoder().encode("x".repeat(5000));
  const { bootFetch } = environment({
    tableValue: { "brelvin.wasm": base64(gzipSync(body)), "plain.bin": base64(body) },
  });
  for (const name of ["brelvin.wasm", "plain.bin"]) {
    const response = await bootFetch(`runtime/${name}`);
    assert.equal(response.headers.get("Content-Length"), String(body.length));
    assert.deepEqual(new Uint8Array(await response.arrayBuffer()), body);
  }
});

test("a gzip entry without a decompression stream fails with the engine text", async () => {
  const { bootFetch } = environment({
    tableValue: { "brelvin.wasm": base64(gzipSync(wasmBytes)) },
    gunzip: undefined,
  });
  await assert.rejects(bootFetch("brelvin.wasm"), { message: NO_GUNZIP });
});

test("long base64 decodes slice by slice to the same bytes", () => {
  // Three slices of 1048576 characters, the last one partial.
  const bytes = randomBytes(2_000_000);
  assert.deepEqual(decodeBase64(bytes.toString("base64")), new Uint8Array(bytes));
  assert.deepEqual(decodeBase64(""), new Uint8Array(0));
});

test("requests the table does not hold go to the browser's fetch unchanged", async () => {
  const { bootFetch, calls } = environment({ tableValue: { "brelvin.wasm": base64(wasmBytes) } });
  const init = { method: "HEAD", headers: { Range: "bytes=0-9" } };
  for (const address of ["runtime/brelvin.wasm.gz", "runtime/engine.js", "constructor"]) {
    assert.equal(await (await bootFetch(address, init)).text(), "from the network");
  }
  assert.deepEqual(calls.native.map(([input]) => input), ["runtime/brelvin.wasm.gz", "runtime/engine.js", "constructor"]);
  assert.ok(calls.native.every(([, given]) => given === init));
});

test("without the browser's fetch a network request fails", async () => {
  const { bootFetch } = environment({ nativeFetch: undefined });
  await assert.rejects(bootFetch("runtime/engine.js"), { message: NO_FETCH });
});

test("a page from disk reads every file in full and answers 200", async () => {
  const files: Record<string, Uint8Array> = {
    "runtime/brelvin.wasm?v=2": wasmBytes,
    "media/clip.flv": Uint8Array.of(0x46, 0x4c, 0x56),
  };
  const { bootFetch, calls } = environment({
    fromDisk: () => true,
    readLocal: async (address) => files[address]?.slice().buffer ?? null,
  });
  const cases: [string, string][] = [
    ["runtime/brelvin.wasm?v=2", "application/wasm"],
    ["media/clip.flv", "application/octet-stream"],
  ];
  for (const [address, type] of cases) {
    const response = await bootFetch(address, { method: "HEAD", headers: { Range: "bytes=0-0" } });
    assert.equal(response.status, 200);
    assert.equal(response.headers.get("Content-Type"), type);
    assert.equal(response.headers.get("Content-Length"), String(files[address].length));
    assert.deepEqual(new Uint8Array(await response.arrayBuffer()), files[address]);
  }
  assert.equal(calls.native.length, 0);
});

test("a disk read that fails, or answers nothing, names the address", async () => {
  const readers: BootEnvironment["readLocal"][] = [
    async () => null,
    async () => new ArrayBuffer(0),
    async () => { throw new Error("blocked"); },
  ];
  for (const readLocal of readers) {
    const { bootFetch } = environment({ fromDisk: () => true, readLocal });
    await assert.rejects(bootFetch("runtime/missing.js"), { message: "无法读取 runtime/missing.js" });
  }
});

test("the table wins over disk for a page from disk", async () => {
  const { bootFetch, calls } = environment({
    fromDisk: () => true,
    tableValue: { "brelvin.wasm": base64(wasmBytes) },
  });
  assert.deepEqual(new Uint8Array(await (await bootFetch("runtime/brelvin.wasm")).arrayBuffer()), wasmBytes);
  assert.deepEqual(calls.local, []);
});

test("streaming compilation that fails falls back to compiling the full bytes", async () => {
  const imports = {};
  let streamed = 0;
  const failing = withInstantiateFallback(async () => {
    streamed++;
    throw new TypeError("Incorrect response MIME type");
  });
  const source = Promise.resolve(new Response(wasmBytes, { headers: { "Content-Type": "application/octet-stream" } }));
  const result = await failing(source, imports);
  assert.equal(streamed, 1);
  assert.ok(result.instance instanceof WebAssembly.Instance);

  const sentinel = { module: {}, instance: {} } as WebAssembly.WebAssemblyInstantiatedSource;
  const working = withInstantiateFallback(async (given, givenImports) => {
    assert.ok((await given) instanceof Response);
    assert.equal(givenImports, imports);
    return sentinel;
  });
  assert.equal(await working(new Response(wasmBytes), imports), sentinel);
});

test("bytes that are not WebAssembly still fail after the fall-back", async () => {
  const failing = withInstantiateFallback(async () => { throw new TypeError("streaming refused"); });
  await assert.rejects(failing(new Response("not wasm")), WebAssembly.CompileError);
});
