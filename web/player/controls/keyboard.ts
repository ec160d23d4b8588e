// The player's keys, for the player that has the focus or, with nothing
// focused, the one last used; never for the others on the page, and Space
// scrolls the page as usual while no player is in use.
//   Space, K    play or pause        ←, →   back or on 5 s     J, L  10 s
//   ↑, ↓        volume               M      mute               F     full screen
//   Home, End   start, end           0–9    that tenth of the item
import type { ControlContext } from "../state";

const TEXT_ENTRY = "input:not([type=range]), textarea, select, [contenteditable=''], [contenteditable='true']";
// Buttons whose own Space or Enter press must keep its effect.
const OWN_BUTTONS = "button, [role='button'], [role='menuitemradio'], a[href]";
const VOLUME_STEP = 0.1;

// The root of the player last pressed or focused on this page.
let lastUsed: HTMLElement | null = null;

function isSpace(event: KeyboardEvent): boolean {
  return event.code === "Space" || event.keyCode === 32 || event.key === " ";
}

function ownsKey(root: HTMLElement): boolean {
  const focus = document.activeElement;
  if (focus && focus !== document.body && focus !== document.documentElement) return root.contains(focus);
  return lastUsed === root;
}

type KeyAction = (context: ControlContext) => void;

function keyAction(event: KeyboardEvent): KeyAction | null {
  const seekBy = (seconds: number): KeyAction => ({ requests }) => requests.seekBy(seconds);
  if (isSpace(event)) return ({ requests }) => requests.userTogglePlay();
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (/^[0-9]$/.test(key)) return ({ requests }) => requests.seekToShare(Number(key) / 10);
  const table: Record<string, KeyAction> = {
    k: ({ requests }) => requests.userTogglePlay(),
    ArrowLeft: seekBy(-5), ArrowRight: seekBy(5), j: seekBy(-10), l: seekBy(10),
    ArrowUp: ({ requests }) => requests.volumeBy(VOLUME_STEP),
    ArrowDown: ({ requests }) => requests.volumeBy(-VOLUME_STEP),
    m: ({ requests, state }) => requests.mute(!state.muted),
    f: ({ requests }) => requests.fullscreen(),
    Home: ({ requests }) => requests.seekToShare(0),
    End: ({ requests }) => requests.seekToShare(1),
  };
  return table[key] ?? null;
}

export function installKeyboard(context: ControlContext): void {
  const { root } = context;
  const use = () => { lastUsed = root; };
  context.listen(root, "pointerdown", use, true);
  context.listen(root, "focusin", use);
  context.listen(document, "keydown", (event) => {
    const key = event as KeyboardEvent;
    if (key.defaultPrevented || key.altKey || key.ctrlKey || key.metaKey || !ownsKey(root)) return;
    const focus = document.activeElement;
    if (focus instanceof HTMLElement && (focus.isContentEditable || focus.matches(TEXT_ENTRY))) return;
    if (focus?.closest(".tovi-dialog, .tovi-menu")) return;
    if ((isSpace(key) || key.key === "Enter") && focus?.matches(OWN_BUTTONS)) return;
    // The volume slider keeps its own arrows.
    if (focus?.matches(".tovi-volume") && key.key.startsWith("Arrow")) return;
    const action = keyAction(key);
    if (!action) return;
    key.preventDefault();
    if (key.repeat && isSpace(key)) return;
    if (context.state.opening && isSpace(key)) return;
    action(context);
  });
}

// A removed player is no longer the last used.
export function forgetPlayer(root: HTMLElement): void {
  if (lastUsed === root) lastUsed = null;
}
