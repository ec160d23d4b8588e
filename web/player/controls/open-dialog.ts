// The open-address dialog: one text field, Cancel and Open.
import type { ControlContext } from "../state";
import { el } from "../dom";
import { itemFromAddress } from "../media-types";
import { textOf } from "../messages";

export class OpenDialog {
  readonly element: HTMLDivElement;
  readonly card: HTMLDivElement;
  readonly input: HTMLInputElement;
  private readonly context: ControlContext;
  // Where the focus was when the dialog opened; it goes back there.
  private returnFocus: HTMLElement | null = null;

  constructor(context: ControlContext) {
    this.context = context;
    this.element = el("div", "tovi-dialog");
    this.element.hidden = true;
    this.card = el("div", "tovi-dialog-card");
    this.card.setAttribute("role", "dialog");
    this.card.setAttribute("aria-label", textOf("openUrl", context.language));
    this.card.setAttribute("aria-modal", "true");
    const heading = el("div", "tovi-dialog-title", textOf("openUrl", context.language));
    this.input = el("input", "tovi-url-input");
    this.input.type = "text";
    this.input.setAttribute("aria-label", textOf("url", context.language));
    this.input.placeholder = "SWF, MP4, WebM, MOV, M4V, FLV, F4V, M3U8";
    this.input.spellcheck = false;
    this.input.autocomplete = "off";
    const actions = el("div", "tovi-dialog-actions");
    const cancel = el("button", "tovi-button", textOf("cancel", context.language));
    cancel.type = "button";
    const open = el("button", "tovi-button tovi-primary", textOf("open", context.language));
    open.type = "button";
    actions.append(cancel, open);
    this.card.append(heading, this.input, actions);
    this.element.appendChild(this.card);

    cancel.addEventListener("click", () => this.close());
    open.addEventListener("click", () => this.commit());
    this.input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.commit();
      }
    });
    // Tab stays within the dialog while it is open.
    this.card.addEventListener("keydown", (event) => {
      if (event.key !== "Tab") return;
      const stops = [this.input, cancel, open];
      const at = stops.indexOf(document.activeElement as HTMLInputElement);
      event.preventDefault();
      stops[(at + (event.shiftKey ? stops.length - 1 : 1)) % stops.length].focus();
    });
    this.element.addEventListener("click", (event) => {
      event.stopPropagation();
      if (!this.card.contains(event.target as Node)) this.close();
    });
    context.root.appendChild(this.element);
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  open(): void {
    if (!this.isOpen) this.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    this.element.hidden = false;
    this.input.focus();
  }

  close(): void {
    const wasOpen = this.isOpen;
    this.element.hidden = true;
    this.input.value = "";
    if (wasOpen && this.card.contains(document.activeElement)) this.returnFocus?.focus();
    this.returnFocus = null;
  }

  private commit(): void {
    const text = this.input.value.trim();
    if (!text) return;
    this.close();
    this.context.requests.enqueue([itemFromAddress(text)]);
  }
}
