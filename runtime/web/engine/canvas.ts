// The element's canvas: sized to the element in device pixels, and painted
// with the parts of the module's frame that changed.
import { letterboxed } from "./options";
import type { Movie } from "./movie";
import { page } from "./page-object";

// The module draws at most 8192 pixels a side and 16 Mi pixels in all,
// scaling a larger viewport down the same way; the canvas takes that size
// so its pixels and the module's frame line up (CSS stretches it).
function viewportLimits(width: number, height: number): [number, number] {
  let w = Math.min(Math.max(width, 1), 8192);
  let h = Math.min(Math.max(height, 1), 8192);
  const maxPixels = 16 * 1024 * 1024;
  if (w * h > maxPixels) {
    const f = Math.sqrt(maxPixels / (w * h));
    w = Math.max(1, Math.trunc(w * f));
    h = Math.max(1, Math.trunc(h * f));
  }
  return [w, h];
}

// Without a size of its own (not laid out yet) the canvas takes the movie's.
export function fitCanvas(canvas: HTMLCanvasElement, host: HTMLElement, movie: Movie): void {
  const ratio = page.devicePixelRatio || 1;
  let w = Math.max(1, Math.round(host.clientWidth * ratio));
  let h = Math.max(1, Math.round(host.clientHeight * ratio));
  if (!host.clientWidth || !host.clientHeight) {
    w = Math.max(1, Math.round(movie.metadata.width));
    h = Math.max(1, Math.round(movie.metadata.height));
  }
  [w, h] = viewportLimits(w, h);
  if (w !== canvas.width || h !== canvas.height) {
    canvas.width = w;
    canvas.height = h;
  }
  const e = movie.exports;
  e.brelvin_set_display(movie.handle, letterboxed(movie.options, host) ? 1 : 0, host.clientWidth ? ratio : 1);
  e.brelvin_set_viewport(movie.handle, w, h);
}

// The module's whole frame as an ImageData over its memory, so a paint
// hands the canvas the changed rectangle without copying it in the page.
// Made again when the memory grew (its old buffer is detached) or the frame
// moved or changed size.
interface FrameView {
  buffer: ArrayBuffer;
  pointer: number;
  width: number;
  height: number;
  image: ImageData;
}
const frameViews = new WeakMap<Movie, FrameView>();

function frameView(movie: Movie, width: number, height: number): ImageData {
  const buffer = movie.exports.memory.buffer;
  const pointer = movie.exports.brelvin_pixels(movie.handle);
  const v = frameViews.get(movie);
  if (v && v.buffer === buffer && v.pointer === pointer && v.width === width && v.height === height) return v.image;
  const image = new ImageData(new Uint8ClampedArray(buffer, pointer, width * height * 4), width, height);
  frameViews.set(movie, { buffer, pointer, width, height, image });
  return image;
}

// Renders the movie and puts the changed rectangle of its pixels (RGBA, the
// canvas's size) into the canvas; false when nothing changed, in which case
// nothing was drawn or copied.
export function paintChanges(movie: Movie, context: CanvasRenderingContext2D, canvasWidth: number): boolean {
  const e = movie.exports;
  if (!e.brelvin_render(movie.handle, movie.scratch)) return false;
  const [x0, y0, x1, y1] = new Int32Array(e.memory.buffer, movie.scratch, 4);
  const rw = x1 - x0, rh = y1 - y0;
  if (rw <= 0 || rh <= 0) return false;
  const image = frameView(movie, canvasWidth, context.canvas.height);
  context.putImageData(image, 0, 0, x0, y0, rw, rh);
  return true;
}
