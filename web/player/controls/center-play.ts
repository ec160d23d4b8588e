// The veil and the centre play button shown while paused, and click-to-toggle
// anywhere on the picture.
import type { ControlContext } from "../state";
import { el, setIcon, setLabel } from "../dom";
import { textOf } from "../messages";

// Clicks inside these belong to their own controls, not to the picture.
const OWN_CLICK_AREAS = ".tovi-chrome, .tovi-bigplay, .tovi-pause-veil, .tovi-status, .tovi-playlist, .tovi-ad, .tovi-brand, .tovi-dialog";

const REVEAL_MS = 3000;

export class CenterPlay {
  readonly veil: HTMLButtonElement;
  readonly button: HTMLButtonElement;

  constructor(context: ControlContext) {
    this.veil = el("button", "tovi-pause-veil");
    this.veil.type = "button";
    setLabel(this.veil, textOf("play", context.language));
    // The veil is the picture's click target; the centre button is the one
    // a screen reader or the Tab key finds.
    this.veil.tabIndex = -1;
    this.veil.setAttribute("aria-hidden", "true");
    this.button = el("button", "tovi-bigplay");
    this.button.type = "button";
    setLabel(this.button, textOf("play", context.language));
    setIcon(this.button, "play");
    for (const control of [this.veil, this.button]) {
      control.addEventListener("click", (event) => {
        event.stopPropagation();
        context.requests.play();
      });
    }
    context.root.append(this.veil, this.button);
    // A tap on a playing picture whose bar is hidden first shows the bar;
    // a second tap toggles.
    let touch = false;
    context.root.addEventListener("pointerdown", (event) => { touch = event.pointerType === "touch"; }, true);
    context.root.addEventListener("click", (event) => {
      const target = event.target as Element | null;
      if (!target || target.closest(OWN_CLICK_AREAS)) return;
      const root = context.root;
      if (touch && root.classList.contains("is-autohide") && root.classList.contains("is-playing") && !root.classList.contains("is-revealed")) {
        root.classList.add("is-revealed");
        setTimeout(() => root.classList.remove("is-revealed"), REVEAL_MS);
        return;
      }
      context.requests.userTogglePlay();
    }, true);
  }
}
