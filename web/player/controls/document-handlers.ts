// Page-wide handlers installed with the control bar: Space and Escape, and
// outside pointer presses closing the menus.
import type { ControlContext } from "../state";

const TEXT_ENTRY = "input, textarea, select, [contenteditable=''], [contenteditable='true']";
// Buttons whose own Space press must keep its effect.
const OWN_BUTTONS = ".tovi-chrome button, .tovi-playlist button, .tovi-playlist [role='button'], .tovi-dialog button, .tovi-bigplay, .tovi-pause-veil";
// Presses inside these keep the menus open.
const MENU_AREAS = ".tovi-menu, .tovi-dialog-card, .tovi-pop, .tovi-playlist-tools";

function isSpace(event: KeyboardEvent): boolean {
  return event.code === "Space" || event.keyCode === 32 || event.key === " ";
}

function keepsSpace(event: KeyboardEvent): boolean {
  if (event.repeat || event.altKey || event.ctrlKey || event.metaKey) return true;
  const focus = document.activeElement;
  if (!(focus instanceof Element)) return false;
  if (focus instanceof HTMLElement && focus.isContentEditable) return true;
  return focus.matches(TEXT_ENTRY) || focus.matches(OWN_BUTTONS);
}

export function installDocumentHandlers(context: ControlContext): void {
  const { state, requests } = context;
  context.listen(document, "keydown", (event) => {
    const key = event as KeyboardEvent;
    if (key.key === "Escape") {
      requests.closeMenus();
      return;
    }
    if (!isSpace(key) || keepsSpace(key)) return;
    key.preventDefault();
    if (state.opening) return;
    requests.userTogglePlay();
  });
  context.listen(document, "pointerdown", (event) => {
    const target = event.target as Element | null;
    if (target instanceof Element && target.closest(MENU_AREAS)) return;
    requests.closeMenus();
  });
}
