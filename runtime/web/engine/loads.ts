// The page's side of the runtime's loading service: what a movie asks to load
// (taken after each step of the module) is answered from the package's local
// bytes table when it holds the address, else fetched with a streamed body;
// every answer goes back into the module as it arrives.
import type { ModuleExports } from "./exports.generated";
import { page } from "./page-object";

export const LOAD_OK = 0;
export const LOAD_IO = 1;
export const LOAD_SECURITY = 2;

export interface LoadRequest {
  id: number;
  url: string;
  method: string;
  headers: [string, string][];
  body: Uint8Array;
  rangeStart: number;
  rangeEnd: number;
}

// How a request is answered; the module or a test listens.
export interface LoadSink {
  respond(id: number, status: number, total: number, url: string): void;
  data(id: number, bytes: Uint8Array): void;
  finish(id: number, error: number, message: string): void;
}

declare global {
  interface Window {
    BRELVIN_BYTES?: Record<string, string>;
  }
}

function endsWithKey(path: string, key: string): boolean {
  return path.slice(-(key.length + 1)) === "/" + key || path.slice(-key.length) === key;
}

// The table's base64 for an address (cut at "?", backslashes as "/"), the
// first key in table order that the path ends with; "" when none.
export function localBytesFor(address: string): string {
  const table = page.BRELVIN_BYTES || {};
  const path = address.split("?")[0].replace(/\\/g, "/");
  let decoded = path;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    // an address that is not percent-encoded text is matched as it stands
  }
  for (const key of Object.keys(table)) {
    if (endsWithKey(path, key) || endsWithKey(decoded, key)) return table[key];
  }
  return "";
}

// Base64 in slices of 1 MiB of text, so a large entry needs no single huge string.
export function decodeBase64(text: string): Uint8Array {
  const slice = 1048576;
  const parts: Uint8Array[] = [];
  let total = 0;
  for (let at = 0; at < text.length; at += slice) {
    const binary = atob(text.slice(at, at + slice));
    const part = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) part[i] = binary.charCodeAt(i);
    parts.push(part);
    total += part.length;
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

const HTTP_SCHEMES = ["http:", "https:"];

// A failed fetch of another origin is the page's same-origin rule at work
// (the browser tells no more): Flash reports that as a security error.
function crossOrigin(url: URL): boolean {
  return url.origin !== page.location.origin;
}

export class PageLoader {
  private readonly running = new Map<number, AbortController>();

  constructor(private readonly sink: LoadSink) {}

  start(request: LoadRequest): void {
    const { id } = request;
    const local = localBytesFor(request.url);
    if (local) {
      const bytes = decodeBase64(local);
      const sliced = request.rangeStart >= 0
        ? bytes.subarray(request.rangeStart, request.rangeEnd >= 0 ? request.rangeEnd + 1 : bytes.length)
        : bytes;
      // As a server that takes ranges answers a ranged request.
      this.sink.respond(id, request.rangeStart >= 0 ? 206 : 200, sliced.length, request.url);
      this.sink.data(id, sliced);
      this.sink.finish(id, LOAD_OK, "");
      return;
    }
    let url: URL;
    try {
      url = new URL(request.url, document.baseURI);
    } catch {
      this.sink.finish(id, LOAD_IO, "not an address: " + request.url);
      return;
    }
    if (HTTP_SCHEMES.indexOf(url.protocol) < 0 && url.protocol !== page.location.protocol && url.protocol !== "blob:") {
      this.sink.finish(id, LOAD_SECURITY, url.protocol + " addresses are not loaded: " + request.url);
      return;
    }
    const controller = new AbortController();
    this.running.set(id, controller);
    const headers = new Headers();
    for (const [name, value] of request.headers) {
      try {
        headers.append(name, value);
      } catch {
        console.warn("[brelvin] request header refused: " + name);
      }
    }
    if (request.rangeStart >= 0) {
      headers.set("Range", "bytes=" + request.rangeStart + "-" + (request.rangeEnd >= 0 ? request.rangeEnd : ""));
    }
    const method = request.method.toUpperCase() === "POST" ? "POST" : "GET";
    const init: RequestInit = { method, headers, signal: controller.signal };
    if (method === "POST") init.body = request.body.slice();
    void this.perform(id, url, init, controller.signal);
  }

  cancel(id: number): void {
    this.running.get(id)?.abort();
    this.running.delete(id);
  }

  cancelAll(): void {
    for (const controller of this.running.values()) controller.abort();
    this.running.clear();
  }

  private async perform(id: number, url: URL, init: RequestInit, signal: AbortSignal): Promise<void> {
    let response: Response;
    try {
      response = await page.fetch(url.href, init);
    } catch (err) {
      if (signal.aborted) return;
      this.running.delete(id);
      const security = crossOrigin(url);
      this.sink.finish(id, security ? LOAD_SECURITY : LOAD_IO, (security ? "refused by the page's origin rules: " : "")
        + url.href + " (" + (err instanceof Error ? err.message : String(err)) + ")");
      return;
    }
    if (signal.aborted) return;
    const length = response.headers.get("Content-Length");
    const total = length !== null && /^\d+$/.test(length) ? Number(length) : -1;
    this.sink.respond(id, response.status, total, response.url || url.href);
    if (!response.ok) {
      // An error page's body is not what the movie asked for.
      this.running.delete(id);
      void response.body?.cancel().catch(() => undefined);
      this.sink.finish(id, LOAD_IO, url.href + " answered " + response.status);
      return;
    }
    try {
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (signal.aborted) return;
          if (done) break;
          if (value && value.length) this.sink.data(id, value);
        }
      } else {
        this.sink.data(id, new Uint8Array(await response.arrayBuffer()));
      }
    } catch (err) {
      if (signal.aborted) return;
      this.running.delete(id);
      this.sink.finish(id, LOAD_IO, url.href + " (" + (err instanceof Error ? err.message : String(err)) + ")");
      return;
    }
    if (signal.aborted) return;
    this.running.delete(id);
    this.sink.finish(id, LOAD_OK, "");
  }
}

const utf8 = new TextDecoder();

// Reads the records brelvin_take_loads wrote (api/page_loads.h): starts and
// cancellations, in order.
export function readLoadRecords(memory: ArrayBuffer, at: number,
  onStart: (request: LoadRequest) => void, onCancel: (id: number) => void): void {
  const view = new DataView(memory);
  const bytes = new Uint8Array(memory);
  let p = at;
  const u32 = () => {
    const v = view.getUint32(p, true);
    p += 4;
    return v;
  };
  const chunk = () => {
    const n = u32();
    const out = bytes.slice(p, p + n);
    p += n;
    return out;
  };
  const text = () => utf8.decode(chunk());
  const count = u32();
  for (let i = 0; i < count; i++) {
    const op = view.getUint8(p++);
    const id = u32();
    if (op === 1) {
      onCancel(id);
      continue;
    }
    const url = text();
    const method = text();
    const headers: [string, string][] = [];
    for (let h = u32(); h > 0; h--) headers.push([text(), text()]);
    const body = chunk();
    const rangeStart = view.getFloat64(p, true);
    const rangeEnd = view.getFloat64(p + 8, true);
    p += 16;
    onStart({ id, url, method, headers, body, rangeStart, rangeEnd });
  }
}

// The sink that hands answers to a module instance.
export function moduleSink(exports: () => ModuleExports, handle: () => number): LoadSink {
  const utf8Encoder = new TextEncoder();
  const withBytes = (bytes: Uint8Array, use: (ptr: number) => void) => {
    const e = exports();
    const ptr = e.brelvin_alloc(bytes.length);
    new Uint8Array(e.memory.buffer).set(bytes, ptr);
    use(ptr);
    e.brelvin_free(ptr);
  };
  return {
    respond(id, status, total, url) {
      if (!handle()) return;
      const u = utf8Encoder.encode(url);
      withBytes(u, (ptr) => exports().brelvin_load_response(handle(), id, status, total, ptr, u.length));
    },
    data(id, bytes) {
      if (!handle()) return;
      withBytes(bytes, (ptr) => exports().brelvin_load_data(handle(), id, ptr, bytes.length));
    },
    finish(id, error, message) {
      if (!handle()) return;
      if (message) console.warn("[brelvin] load failed: " + message);
      const m = utf8Encoder.encode(message);
      withBytes(m, (ptr) => exports().brelvin_load_finish(handle(), id, error, ptr, m.length));
    },
  };
}
