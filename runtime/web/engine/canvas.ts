// The element's canvas: sized to the element in device pixels, and painted
// with the parts of the module's frame that changed.
import { letterboxed } from "./options";
import type { Movie } from "./movie";
import { page } from "./page-object";

// Without a size of its own (not laid out yet) the canvas takes the movie's.
export function fitCanvas(canvas: HTMLCanvasElement, host: HTMLElement, movie: Movie): void {
  const ratio = page.devicePixelRatio || 1;
  let w = Math.max(1, Math.round(host.clientWidth * ratio));
  let h = Math.max(1, Math.round(host.clientHeight * ratio));
  if (!host.clientWidth || !host.clientHeight) {
    w = Math.max(1, Math.round(movie.metadata.width));
    h = Math.max(1, Math.round(movie.metadata.height));
  }
  if (w !== canvas.width || h !== canvas.height) {
    canvas.width = w;
    canvas.height = h;
  }
  const e = movie.exports;
  e.brelvin_set_display(movie.handle, letterboxed(movie.options, host) ? 1 : 0, host.clientWidth ? ratio : 1);
  e.brelvin_set_viewport(movie.handle, w, h);
}

// Renders the movie and copies the changed rectangle of its pixels (RGBA, a
// row the canvas's width) into the canvas; false when nothing changed.
export function paintChanges(movie: Movie, context: CanvasRenderingContext2D, canvasWidth: number): boolean {
  const e = movie.exports;
  if (!e.brelvin_render(movie.handle, movie.scratch)) return false;
  const [x0, y0, x1, y1] = new Int32Array(e.memory.buffer, movie.scratch, 4);
  const rw = x1 - x0, rh = y1 - y0;
  if (rw <= 0 || rh <= 0) return false;
  const pixels = e.brelvin_pixels(movie.handle);
  const image = context.createImageData(rw, rh);
  const src = new Uint8Array(e.memory.buffer);
  for (let y = 0; y < rh; y++) {
    const from = pixels + ((y0 + y) * canvasWidth + x0) * 4;
    image.data.set(src.subarray(from, from + rw * 4), y * rw * 4);
  }
  context.putImageData(image, x0, y0);
  return true;
}
