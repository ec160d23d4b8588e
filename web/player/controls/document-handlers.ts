// Page-wide handlers installed with the control bar: Escape and outside
// pointer presses close the menus. (The play keys are in keyboard.ts.)
import type { ControlContext } from "../state";

// Presses inside these keep the menus open.
const MENU_AREAS = ".tovi-menu, .tovi-dialog-card, .tovi-pop, .tovi-playlist-tools";

export function installDocumentHandlers(context: ControlContext): void {
  const { requests } = context;
  context.listen(document, "keydown", (event) => {
    if ((event as KeyboardEvent).key === "Escape") requests.closeMenus();
  });
  context.listen(document, "pointerdown", (event) => {
    const target = event.target as Element | null;
    if (target instanceof Element && target.closest(MENU_AREAS)) return;
    requests.closeMenus();
  });
}
