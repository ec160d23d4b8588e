// Device text for the module: characters measured and drawn with the page's
// own fonts through canvas text, a face given as a CSS font shorthand. The
// browser's font fallback finds scripts the named font lacks (Chinese in a
// Latin face), so the module covers whatever the page can show.
const utf8Decoder = new TextDecoder();

type Context = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

let context: Context | null = null;
function canvasContext(): Context {
  if (!context) {
    const canvas = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(64, 64) : document.createElement("canvas");
    context = canvas.getContext("2d", { willReadFrequently: true }) as Context;
  }
  return context;
}

// The module asks for metrics and advances at this size, in pixels.
const MEASURE_PIXELS = 256;

export interface FontMemory {
  memory(): WebAssembly.Memory;
  alloc(size: number): number;
}

export function deviceFontImports(mod: FontMemory) {
  const css = (ptr: number, len: number) => utf8Decoder.decode(new Uint8Array(mod.memory().buffer, ptr, len).slice());
  const withFont = (font: string): Context => {
    const ctx = canvasContext();
    if (ctx.font !== font) ctx.font = font;
    return ctx;
  };
  return {
    font_metrics(cp: number, cl: number, out: number): void {
      const m = withFont(css(cp, cl)).measureText("");
      const view = new DataView(mod.memory().buffer);
      view.setFloat32(out, m.fontBoundingBoxAscent / MEASURE_PIXELS, true);
      view.setFloat32(out + 4, m.fontBoundingBoxDescent / MEASURE_PIXELS, true);
    },
    font_advance(cp: number, cl: number, code: number): number {
      return withFont(css(cp, cl)).measureText(String.fromCodePoint(code)).width / MEASURE_PIXELS;
    },
    font_glyph(cp: number, cl: number, code: number, out: number): number {
      const ctx = withFont(css(cp, cl));
      const ch = String.fromCodePoint(code);
      const m = ctx.measureText(ch);
      // One pixel of room around the ink for antialiasing.
      const left = Math.ceil(m.actualBoundingBoxLeft) + 1;
      const top = Math.ceil(m.actualBoundingBoxAscent) + 1;
      const width = left + Math.ceil(m.actualBoundingBoxRight) + 1;
      const height = top + Math.ceil(m.actualBoundingBoxDescent) + 1;
      if (!(width > 2 && height > 2) || width * height > 1 << 22) return 0;
      const canvas = ctx.canvas;
      if (canvas.width < width || canvas.height < height) {
        canvas.width = Math.max(canvas.width, width);
        canvas.height = Math.max(canvas.height, height);
        ctx.font = css(cp, cl);  // resizing resets the context's state
      }
      ctx.clearRect(0, 0, width, height);
      ctx.fillStyle = "#fff";
      ctx.textBaseline = "alphabetic";
      ctx.fillText(ch, left, top);
      const rgba = ctx.getImageData(0, 0, width, height).data;
      const at = mod.alloc(width * height);
      const coverage = new Uint8Array(mod.memory().buffer, at, width * height);
      for (let i = 0; i < width * height; i++) coverage[i] = rgba[i * 4 + 3];
      const view = new DataView(mod.memory().buffer);
      view.setInt32(out, width, true);
      view.setInt32(out + 4, height, true);
      view.setInt32(out + 8, -left, true);
      view.setInt32(out + 12, top, true);
      return at;
    },
  };
}
