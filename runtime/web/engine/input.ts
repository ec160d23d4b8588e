// Pointer and keyboard input from the element to its movie.
import type { Movie } from "./movie";

export interface InputTarget {
  readonly element: HTMLElement;
  readonly canvas: HTMLCanvasElement;
  movie(): Movie | null;
  // Hands the movie's output to the page at once (see pointer presses).
  flushOutput(): void;
  // The context menu option in force: the movie's, or the page's.
  contextMenu(): unknown;
  // Runs a call into the module; a failure marks the element failed.
  guard(work: () => void): void;
}

const POINTER = { move: 0, down: 1, up: 2 };

export function bindInput(t: InputTarget): void {
  const send = (kind: number, ev: PointerEvent) => {
    const movie = t.movie();
    if (!movie || !movie.handle) return;
    const r = t.canvas.getBoundingClientRect();
    const sx = r.width ? t.canvas.width / r.width : 1;
    const sy = r.height ? t.canvas.height / r.height : 1;
    t.guard(() => movie.exports.brelvin_mouse(movie.handle, kind, (ev.clientX - r.left) * sx, (ev.clientY - r.top) * sy));
    // Addresses opened by a click go out while the click still counts as
    // the user's (so the browser lets a new window open).
    if (kind !== POINTER.move) t.flushOutput();
  };
  t.canvas.addEventListener("pointermove", (ev) => send(POINTER.move, ev));
  t.canvas.addEventListener("pointerdown", (ev) => {
    t.element.focus();
    send(POINTER.down, ev);
  });
  t.canvas.addEventListener("pointerup", (ev) => send(POINTER.up, ev));
  // The movie has no menu of its own; with contextMenu "off" the page's
  // menu stays away too.
  t.canvas.addEventListener("contextmenu", (ev) => {
    const mode = t.contextMenu();
    if (mode === "off" || mode === false) ev.preventDefault();
  });
  const key = (down: number) => (ev: KeyboardEvent) => {
    const movie = t.movie();
    if (movie && movie.handle)
      t.guard(() => movie.exports.brelvin_key(movie.handle, down, ev.keyCode, ev.key.length === 1 ? ev.key.charCodeAt(0) : 0));
  };
  t.element.addEventListener("keydown", key(1));
  t.element.addEventListener("keyup", key(0));
}
