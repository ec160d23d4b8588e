// Pointer and keyboard input from the element to its movie. While a text
// field of the movie has the keyboard, a hidden text area holds the page's
// focus: it receives what input methods compose, and the page's copy, cut
// and paste.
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
const SHIFT = 1, CONTROL = 2;
// Keys the field handles itself, kept from the text area.
const EDITING_KEYS = new Set([8, 13, 35, 36, 37, 38, 39, 40, 46]);

export const TEXT_PROXY_STYLE =
  ".text-proxy{position:absolute;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;margin:0;" +
  "resize:none;overflow:hidden;pointer-events:none;caret-color:transparent}";

export function bindInput(t: InputTarget): void {
  const live = () => {
    const movie = t.movie();
    return movie && movie.handle ? movie : null;
  };
  const proxy = document.createElement("textarea");
  proxy.className = "text-proxy";
  proxy.setAttribute("aria-hidden", "true");
  proxy.tabIndex = -1;
  t.canvas.after(proxy);

  const send = (kind: number, ev: PointerEvent) => {
    const movie = live();
    if (!movie) return;
    const r = t.canvas.getBoundingClientRect();
    const sx = r.width ? t.canvas.width / r.width : 1;
    const sy = r.height ? t.canvas.height / r.height : 1;
    t.guard(() => movie.exports.brelvin_mouse(movie.handle, kind, (ev.clientX - r.left) * sx, (ev.clientY - r.top) * sy));
    // Addresses opened by a click go out while the click still counts as
    // the user's (so the browser lets a new window open).
    if (kind !== POINTER.move) t.flushOutput();
  };
  // The press decides where the focus goes (the element, or the text area
  // when the press gave a field the keyboard), not the browser.
  t.canvas.addEventListener("mousedown", (ev) => ev.preventDefault());
  t.canvas.addEventListener("pointerdown", (ev) => {
    send(POINTER.down, ev);
    const movie = live();
    let field = 0;
    if (movie) t.guard(() => (field = movie.exports.brelvin_text_focus(movie.handle)));
    if (field) proxy.focus({ preventScroll: true });
    else t.element.focus({ preventScroll: true });
  });
  t.canvas.addEventListener("pointerup", (ev) => send(POINTER.up, ev));
  // The movie has no menu of its own; with contextMenu "off" the page's
  // menu stays away too.
  t.canvas.addEventListener("contextmenu", (ev) => {
    const mode = t.contextMenu();
    if (mode === "off" || mode === false) ev.preventDefault();
  });

  const key = (down: number) => (ev: KeyboardEvent) => {
    // Keys that belong to a composition reach the field as composed text.
    if (ev.isComposing || ev.keyCode === 229) return;
    const movie = live();
    if (!movie) return;
    const modifiers = (ev.shiftKey ? SHIFT : 0) | (ev.ctrlKey || ev.metaKey ? CONTROL : 0);
    const code = [...ev.key].length === 1 ? ev.key.codePointAt(0)! : 0;
    t.guard(() => movie.exports.brelvin_key(movie.handle, down, ev.keyCode, code, modifiers));
    // In the text area the module did the typing and editing; copy, cut and
    // paste stay with the browser, which answers them with events below.
    const shortcut = (modifiers & CONTROL) !== 0 && !ev.altKey;
    if (down && ev.composedPath()[0] === proxy && ((code && !shortcut) || EDITING_KEYS.has(ev.keyCode) ||
        (shortcut && ev.keyCode === 65))) {
      ev.preventDefault();
    }
  };
  t.element.addEventListener("keydown", key(1));
  t.element.addEventListener("keyup", key(0));

  // Composed or inserted text arrives in the text area; it goes to the field
  // once the composition ends, and the area is emptied again.
  const takeProxyText = () => {
    const text = proxy.value;
    proxy.value = "";
    const movie = live();
    if (text && movie) t.guard(() => movie.textInput(text));
  };
  proxy.addEventListener("input", (ev) => {
    if (!(ev as InputEvent).isComposing) takeProxyText();
  });
  proxy.addEventListener("compositionend", takeProxyText);
  proxy.addEventListener("paste", (ev) => {
    ev.preventDefault();
    const text = ev.clipboardData?.getData("text/plain") ?? "";
    const movie = live();
    if (text && movie) t.guard(() => movie.textInput(text));
  });
  const copy = (cut: boolean) => (ev: ClipboardEvent) => {
    ev.preventDefault();
    const movie = live();
    if (!movie) return;
    let text = "";
    t.guard(() => (text = movie.selectedText()));
    if (!text) return;
    // Fields break lines with CR; the page's clipboard wants LF.
    ev.clipboardData?.setData("text/plain", text.replace(/\r\n?/g, "\n"));
    if (cut) t.guard(() => movie.textInput(""));
  };
  proxy.addEventListener("copy", copy(false));
  proxy.addEventListener("cut", copy(true));
}
