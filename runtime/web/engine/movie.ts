// One running movie in one module instance: its own memory, so ending the
// movie frees everything it held.
import type { LoadOptions, MovieMetadata, RuntimePlaybackStatus } from "./control";
import { EXPORT_NAMES, type ModuleExports } from "./exports.generated";
import { deviceFontImports } from "./device-fonts";
import { decodeValues, encodeValues } from "./external-values";
import { moduleSink, PageLoader, readLoadRecords } from "./loads";
import { readStored, removeStored, writeStored } from "./local-store";
import { createFlags, memoryCapMib, scriptAccess, scriptBudgetMs } from "./options";
import { page } from "./page-object";
import { PlatformDecoders, platformDecoderFlags } from "./platform-decoders";
import { wasiImports } from "./wasi";

export const LOAD_PREFIX = "Failed to begin SWF load: ";

const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder();
const STATES = ["paused", "playing", "completed"] as const;

// A movie's output since the last take, by kind.
export interface OutputSink {
  trace(line: string): void;
  navigate(url: string, target: string): void;
}

export class Movie {
  readonly exports: ModuleExports;
  readonly metadata: MovieMetadata;
  handle = 0;
  // 64 bytes of module memory for the small records exports write.
  readonly scratch: number;
  private readonly loader: PageLoader;
  private readonly decoders: PlatformDecoders;
  // Told when the module fails while answering a load (outside the frame loop).
  onFailure: (err: unknown) => void = (err) => console.error(err);

  constructor(module: WebAssembly.Module, bytes: Uint8Array, readonly options: LoadOptions, element: Element) {
    const imports = {
      brelvin: {
        page_call: (_handle: number, np: number, nl: number, ap: number, al: number) => this.pageCall(np, nl, ap, al),
        store_read: (_handle: number, kp: number, kl: number) => this.storeRead(this.text(kp, kl)),
        store_write: (_handle: number, kp: number, kl: number, bp: number, bl: number) =>
          writeStored(this.text(kp, kl), this.mem().slice(bp, bp + bl)) ? 1 : 0,
        store_remove: (_handle: number, kp: number, kl: number) => removeStored(this.text(kp, kl)),
        ...deviceFontImports({ memory: () => this.exports.memory, alloc: (size) => this.exports.brelvin_alloc(size) }),
      },
      wasi_snapshot_preview1: wasiImports(() => this.exports.memory),
    };
    const instance = new WebAssembly.Instance(module, imports);
    const missing = EXPORT_NAMES.filter((name) => typeof instance.exports[name] !== "function");
    if (missing.length) throw new Error(LOAD_PREFIX + "brelvin.wasm lacks " + missing.join(", "));
    this.exports = instance.exports as unknown as ModuleExports;
    this.exports._initialize?.();
    this.scratch = this.exports.brelvin_alloc(64);
    this.handle = this.create(bytes, element);
    this.metadata = this.readMetadata(bytes.length);
    const sink = moduleSink(() => this.exports, () => this.handle);
    this.loader = new PageLoader({
      respond: (...a) => this.guarded(() => sink.respond(...a)),
      data: (...a) => this.guarded(() => sink.data(...a)),
      finish: (...a) => this.guarded(() => sink.finish(...a)),
    });
    this.decoders = new PlatformDecoders(() => this.exports, () => this.handle, (work) => this.guarded(work));
    this.setLocation();
  }

  private guarded(work: () => void): void {
    try {
      work();
    } catch (err) {
      this.onFailure(err);
    }
  }

  // The movie's own address (the page's for bytes handed over) and the base
  // option, against which the movie's relative loads resolve.
  private setLocation(): void {
    const absolute = (value: unknown, fallback: string) => {
      try {
        return new URL(String(value), document.baseURI).href;
      } catch {
        return fallback;
      }
    };
    const url = utf8.encode(this.options.url ? absolute(this.options.url, page.location.href) : page.location.href);
    const base = utf8.encode(typeof this.options.base === "string" && this.options.base ? absolute(this.options.base, "") : "");
    const up = this.copyIn(url);
    const bp = this.copyIn(base);
    this.exports.brelvin_set_location(this.handle, up, url.length, bp, base.length);
    this.exports.brelvin_free(up);
    this.exports.brelvin_free(bp);
  }

  // Starts and cancels what the movie asked for since the last call.
  takeLoads(): void {
    const at = this.exports.brelvin_take_loads(this.handle);
    readLoadRecords(this.exports.memory.buffer, at, (r) => this.loader.start(r), (id) => this.loader.cancel(id));
  }

  // Text for the field with the keyboard: composed by an input method,
  // pasted, or nothing (a cut).
  textInput(text: string): void {
    const bytes = utf8.encode(text);
    const ptr = this.copyIn(bytes);
    this.exports.brelvin_text_input(this.handle, ptr, bytes.length);
    this.exports.brelvin_free(ptr);
  }

  selectedText(): string {
    return this.cString(this.exports.brelvin_selected_text(this.handle));
  }

  mem(): Uint8Array {
    return new Uint8Array(this.exports.memory.buffer);
  }

  private copyIn(bytes: Uint8Array): number {
    const ptr = this.exports.brelvin_alloc(bytes.length);
    this.mem().set(bytes, ptr);
    return ptr;
  }

  private cString(ptr: number): string {
    const m = this.mem();
    let end = ptr;
    while (m[end]) end++;
    return utf8Decoder.decode(m.subarray(ptr, end));
  }

  private create(bytes: Uint8Array, element: Element): number {
    const e = this.exports;
    const p = this.options.parameters || {};
    const params = Object.keys(p).map((k) => k + "=" + String(p[k]));
    const paramBytes = utf8.encode(params.join("\0"));
    const ptr = this.copyIn(bytes);
    const paramPtr = this.copyIn(paramBytes);
    const handle = e.brelvin_create(
      ptr, bytes.length, paramPtr, paramBytes.length, createFlags(this.options, element) | platformDecoderFlags(), scriptBudgetMs(this.options),
      memoryCapMib(this.options),
    );
    e.brelvin_free(ptr);
    e.brelvin_free(paramPtr);
    if (!handle) throw new Error(LOAD_PREFIX + this.cString(e.brelvin_last_error()));
    return handle;
  }

  private readMetadata(length: number): MovieMetadata {
    this.exports.brelvin_metadata(this.handle, this.scratch);
    const md = new Float64Array(this.exports.memory.buffer, this.scratch, 7);
    return {
      numFrames: md[0],
      frameRate: md[1],
      width: md[2],
      height: md[3],
      swfVersion: md[4],
      isActionScript3: md[5] === 1,
      backgroundColor: "#" + ("000000" + md[6].toString(16)).slice(-6),
      uncompressedLength: length,
    };
  }

  private text(ptr: number, len: number): string {
    return utf8Decoder.decode(this.mem().slice(ptr, ptr + len));
  }

  // A stored shared object into module memory, its length first; 0: none.
  private storeRead(key: string): number {
    const bytes = readStored(key);
    if (!bytes) return 0;
    const at = this.exports.brelvin_alloc(bytes.length + 4);
    new DataView(this.exports.memory.buffer).setUint32(at, bytes.length, true);
    this.mem().set(bytes, at + 4);
    return at;
  }

  // ExternalInterface.call from the movie: runs a page function under script
  // access; the answer goes back in module memory, its length first.
  private pageCall(namePtr: number, nameLen: number, argsPtr: number, argsLen: number): number {
    if (!scriptAccess(this.options)) return 0;
    const name = utf8Decoder.decode(this.mem().slice(namePtr, namePtr + nameLen));
    const args = decodeValues(this.mem().slice(argsPtr, argsPtr + argsLen));
    const fn = (page as unknown as Record<string, unknown>)[name];
    if (typeof fn !== "function") return 0;
    let result: unknown;
    try {
      result = fn.apply(page, args);
    } catch (err) {
      console.warn("[brelvin] page function " + name + " failed:", err);
      return 0;
    }
    const encoded = encodeValues([result]);
    const at = this.exports.brelvin_alloc(encoded.length + 4);
    new DataView(this.exports.memory.buffer).setUint32(at, encoded.length, true);
    this.mem().set(encoded, at + 4);
    return at;
  }

  // A callback the movie registered, called from the page.
  callExternal(name: string, args: readonly unknown[]): unknown {
    const e = this.exports;
    const nameBytes = utf8.encode(String(name));
    const argBytes = encodeValues(args);
    const np = this.copyIn(nameBytes);
    const ap = this.copyIn(argBytes);
    const at = e.brelvin_call_external(this.handle, np, nameBytes.length, ap, argBytes.length);
    e.brelvin_free(np);
    e.brelvin_free(ap);
    if (!at) return undefined;
    const len = new DataView(e.memory.buffer).getUint32(at, true);
    return decodeValues(this.mem().slice(at + 4, at + 4 + len))[0];
  }

  takeOutput(sink: OutputSink): void {
    this.takeLoads();
    this.decoders.take();
    const ptr = this.exports.brelvin_take_output(this.handle);
    const view = new DataView(this.exports.memory.buffer);
    const count = view.getUint32(ptr, true);
    let p = ptr + 4;
    for (let i = 0; i < count; i++) {
      const kind = view.getUint8(p);
      const len = view.getUint32(p + 1, true);
      const text = utf8Decoder.decode(this.mem().subarray(p + 5, p + 5 + len));
      p += 5 + len;
      if (kind === 0) sink.trace(text);
      else if (kind === 2) sink.navigate(text.slice(text.indexOf("\0") + 1), text.slice(0, text.indexOf("\0")));
      else console.warn("[brelvin] " + text);
    }
  }

  status(): RuntimePlaybackStatus {
    this.exports.brelvin_status(this.handle, this.scratch);
    const s = new Int32Array(this.exports.memory.buffer, this.scratch, 7);
    return {
      currentFrame: s[0],
      totalFrames: s[1],
      rootPlaying: s[2] === 1,
      playerPlaying: s[3] === 1,
      state: STATES[s[4]] ?? "paused",
      scriptsStopped: s[5] === 1,
      memoryCapped: s[6] === 1,
    };
  }

  // A failed movie hears nothing more of what it asked to load.
  stopLoads(): void {
    this.loader.cancelAll();
  }

  destroy(): void {
    this.loader.cancelAll();
    this.decoders.closeAll();
    if (this.handle) this.exports.brelvin_destroy(this.handle);
    this.handle = 0;
  }
}
