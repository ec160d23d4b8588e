// The veil and the centre play button shown while paused, and click-to-toggle
// anywhere on the picture.
import type { ControlContext } from "../state";
import { el, setIcon, setLabel } from "../dom";

// Clicks inside these belong to their own controls, not to the picture.
const OWN_CLICK_AREAS = ".tovi-chrome, .tovi-bigplay, .tovi-pause-veil, .tovi-status, .tovi-playlist, .tovi-ad, .tovi-brand, .tovi-dialog";

export class CenterPlay {
  readonly veil: HTMLButtonElement;
  readonly button: HTMLButtonElement;

  constructor(context: ControlContext) {
    this.veil = el("button", "tovi-pause-veil");
    this.veil.type = "button";
    setLabel(this.veil, "Play");
    this.button = el("button", "tovi-bigplay");
    this.button.type = "button";
    setLabel(this.button, "Play");
    setIcon(this.button, "play");
    for (const control of [this.veil, this.button]) {
      control.addEventListener("click", (event) => {
        event.stopPropagation();
        context.requests.play();
      });
    }
    context.root.append(this.veil, this.button);
    context.root.addEventListener("click", (event) => {
      const target = event.target as Element | null;
      if (!target || target.closest(OWN_CLICK_AREAS)) return;
      context.requests.userTogglePlay();
    }, true);
  }
}
