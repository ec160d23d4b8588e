// Loaded first by the demo page: from here on the page's fetch serves runtime
// files from the wasm table or from disk (see boot-fetch.ts), and streaming
// WebAssembly compilation falls back to a full read when it fails.
import { makeBootFetch, withInstantiateFallback, type Bytes, type WasmTable } from "./boot-fetch";

declare global {
  interface Window {
    BRELVIN_WASM?: WasmTable;
  }
}

function readLocal(address: string): Promise<ArrayBuffer | null> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", address, true);
    request.responseType = "arraybuffer";
    // A local file answers with status 0; anything else must be a success.
    request.onload = () => resolve(request.status === 0 || (request.status >= 200 && request.status < 300)
      ? (request.response as ArrayBuffer | null)
      : null);
    request.onerror = request.onabort = () => reject(new Error(address));
    request.send();
  });
}

async function gunzip(bytes: Bytes): Promise<Bytes> {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

const nativeFetch = typeof window.fetch === "function" ? window.fetch.bind(window) : undefined;
window.fetch = makeBootFetch({
  table: () => window.BRELVIN_WASM,
  fromDisk: () => location.protocol === "file:",
  nativeFetch,
  readLocal,
  gunzip: typeof DecompressionStream === "function" ? gunzip : undefined,
});

if (typeof WebAssembly.instantiateStreaming === "function") {
  WebAssembly.instantiateStreaming = withInstantiateFallback(WebAssembly.instantiateStreaming.bind(WebAssembly));
}
