// The fetch that lets a page of the classic player build run from disk: runtime
// files come from the page's wasm table when it has them, from disk when the
// page is a local file, and from the browser's own fetch otherwise.
import { NO_FETCH, NO_GUNZIP, cannotRead } from "./messages";

/** Bytes in memory of their own (not a view of shared memory). */
export type Bytes = Uint8Array<ArrayBuffer>;

/** File name to base64 text of that file's bytes, plain or gzip-compressed. */
export type WasmTable = Record<string, string>;

export interface BootEnvironment {
  /** The wasm table as it stands at the time of the request (it may load after this script). */
  table: () => WasmTable | undefined;
  /** The page was opened from disk. */
  fromDisk: () => boolean;
  /** The browser's own fetch, when it has one. */
  nativeFetch?: typeof fetch;
  /** One full read of a local file; no answer or an empty one means it cannot be read. */
  readLocal: (address: string) => Promise<ArrayBuffer | null>;
  /** The browser's gzip decompression, when it has one. */
  gunzip?: (bytes: Bytes) => Promise<Bytes>;
}

export { NO_FETCH, NO_GUNZIP, cannotRead };

// A multiple of 4, so every slice is whole base64 and decodes on its own.
const BASE64_SLICE = 1048576;

export function requestAddress(input: unknown): string {
  if (typeof input === "string") return input;
  if (typeof URL !== "undefined" && input instanceof URL) return input.href;
  if (typeof Request !== "undefined" && input instanceof Request) return input.url;
  if (input !== null && typeof input === "object") {
    const { href, url } = input as { href?: unknown; url?: unknown };
    if (typeof href === "string") return href;
    if (typeof url === "string") return url;
  }
  return String(input);
}

export function fileNameOf(address: string): string {
  const path = address.split("?", 1)[0];
  return path.slice(path.lastIndexOf("/") + 1);
}

export function decodeBase64(text: string): Bytes {
  const parts: Bytes[] = [];
  let total = 0;
  for (let start = 0; start < text.length; start += BASE64_SLICE) {
    const binary = atob(text.slice(start, start + BASE64_SLICE));
    const part = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) part[i] = binary.charCodeAt(i);
    parts.push(part);
    total += part.length;
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.length;
  }
  return bytes;
}

const isGzip = (bytes: Uint8Array): boolean => bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;

async function tableEntryBytes(text: string, env: BootEnvironment): Promise<Bytes> {
  const bytes = decodeBase64(text);
  if (!isGzip(bytes)) return bytes;
  if (!env.gunzip) throw new Error(NO_GUNZIP);
  return env.gunzip(bytes);
}

function answer(bytes: Bytes, contentType: string): Response {
  return new Response(bytes, {
    status: 200,
    headers: { "Content-Type": contentType, "Content-Length": String(bytes.byteLength) },
  });
}

async function readFromDisk(address: string, env: BootEnvironment): Promise<Response> {
  let data: ArrayBuffer | null;
  try {
    data = await env.readLocal(address);
  } catch {
    data = null;
  }
  if (!data || data.byteLength === 0) throw new Error(cannotRead(address));
  const type = /\.wasm$/i.test(address.split("?", 1)[0]) ? "application/wasm" : "application/octet-stream";
  return answer(new Uint8Array(data), type);
}

export function makeBootFetch(env: BootEnvironment): typeof fetch {
  return async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const address = requestAddress(input);
    const table = env.table();
    const name = fileNameOf(address);
    if (table && Object.prototype.hasOwnProperty.call(table, name) && typeof table[name] === "string") {
      return answer(await tableEntryBytes(table[name], env), "application/wasm");
    }
    if (env.fromDisk()) return readFromDisk(address, env);
    if (!env.nativeFetch) throw new Error(NO_FETCH);
    return env.nativeFetch(input, init);
  };
}

/**
 * Streaming compilation with a fall-back: when it fails (a response without the
 * wasm media type, as a server or a disk read may give), the bytes are read in
 * full and compiled the ordinary way with the same imports.
 */
export function withInstantiateFallback(
  streaming: typeof WebAssembly.instantiateStreaming,
): typeof WebAssembly.instantiateStreaming {
  return async (source, imports) => {
    const response = await source;
    const spare = response.clone();
    try {
      return await streaming(response, imports);
    } catch {
      return WebAssembly.instantiate(await spare.arrayBuffer(), imports);
    }
  };
}
