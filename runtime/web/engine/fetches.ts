// The downloads a movie asks for (a NetStream's FLV), performed with fetch
// and streamed into the module piece by piece. Every request asks for a
// byte range from its first wanted byte, so a server that takes ranges says
// so (206) and later seeks can ask it for the middle of a file; a server
// that ignores the range sends the whole body, and the bytes before the
// wanted one are skipped here.
import type { Movie } from "./movie";

const utf8 = new TextEncoder();

// "bytes 100-199/5000" -> 5000; -1 when absent or "*".
function rangeTotal(header: string | null): number {
  const m = header ? /\/(\d+)\s*$/.exec(header) : null;
  return m ? Number(m[1]) : -1;
}

export class MovieFetches {
  private readonly open = new Map<number, AbortController>();

  // guard runs a call into the module, ending the movie if the module traps.
  constructor(private readonly movie: Movie, private readonly guard: (work: () => void) => void) {}

  start(id: number, from: number, url: string): void {
    const controller = new AbortController();
    this.open.set(id, controller);
    void this.run(id, from, url, controller.signal).catch((err: unknown) => {
      if (!controller.signal.aborted) this.end(id, err instanceof Error ? err.message : String(err));
    });
  }

  cancel(id: number): void {
    this.open.get(id)?.abort();
    this.open.delete(id);
  }

  closeAll(): void {
    for (const controller of this.open.values()) controller.abort();
    this.open.clear();
  }

  private live(id: number): boolean {
    return this.open.has(id) && this.movie.handle !== 0;
  }

  private async run(id: number, from: number, url: string, signal: AbortSignal): Promise<void> {
    const base = this.movie.options.url ? new URL(String(this.movie.options.url), document.baseURI).href : document.baseURI;
    const response = await fetch(new URL(url, base).href, { headers: { Range: "bytes=" + from + "-" }, signal });
    if (!this.live(id)) return;
    const ranged = response.status === 206;
    const length = Number(response.headers.get("Content-Length") ?? -1);
    const total = ranged ? rangeTotal(response.headers.get("Content-Range")) : isFinite(length) ? length : -1;
    const ranges = ranged || response.headers.get("Accept-Ranges") === "bytes";
    const e = this.movie.exports;
    this.guard(() => e.brelvin_fetch_opened(this.movie.handle, id, response.status, total, ranges ? 1 : 0));
    if (!response.ok) {
      this.end(id, "");
      return;
    }
    let skip = ranged ? 0 : from;
    const reader = response.body!.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done || !this.live(id)) break;
      let piece = value;
      if (skip > 0) {
        const n = Math.min(skip, piece.length);
        skip -= n;
        piece = piece.subarray(n);
      }
      if (piece.length) this.data(id, piece);
    }
    if (this.live(id)) this.end(id, "");
  }

  private data(id: number, bytes: Uint8Array): void {
    const e = this.movie.exports;
    this.guard(() => {
      const ptr = e.brelvin_alloc(bytes.length);
      this.movie.mem().set(bytes, ptr);
      e.brelvin_fetch_data(this.movie.handle, id, ptr, bytes.length);
      e.brelvin_free(ptr);
    });
  }

  private end(id: number, error: string): void {
    if (!this.live(id)) return;
    this.open.delete(id);
    const e = this.movie.exports;
    const text = utf8.encode(error);
    this.guard(() => {
      const ptr = e.brelvin_alloc(text.length);
      this.movie.mem().set(text, ptr);
      e.brelvin_fetch_ended(this.movie.handle, id, ptr, text.length);
      e.brelvin_free(ptr);
    });
  }
}
