// Writes runtime/wasm-inline.js: the runtime's WebAssembly module as gzip,
// base64 text in the page's wasm table (window.BRELVIN_WASM), so the demo page
// and packages opened from disk compile it without a file read the browser
// may refuse (see boot-fetch.ts).
import { Buffer } from "node:buffer";
import { gzipSync } from "node:zlib";
import type { PageReader } from "./index-page";

export const RUNTIME_MODULE_KEY = "/runtime/brelvin.wasm";

export function wasmInlineScript(module: Uint8Array): string {
  const packed = Buffer.from(gzipSync(module, { level: 9 })).toString("base64");
  return `window.BRELVIN_WASM = Object.assign(window.BRELVIN_WASM || {}, { "brelvin.wasm": "${packed}" });\n`;
}

export default function wasmInline({ readPage }: PageReader): string {
  return wasmInlineScript(readPage(RUNTIME_MODULE_KEY));
}
