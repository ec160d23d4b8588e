// The open-address dialog: one text field, Cancel and Open.
import type { ControlContext } from "../state";
import { el } from "../dom";
import { itemFromAddress } from "../media-types";

export class OpenDialog {
  readonly element: HTMLDivElement;
  readonly card: HTMLDivElement;
  readonly input: HTMLInputElement;
  private readonly context: ControlContext;

  constructor(context: ControlContext) {
    this.context = context;
    this.element = el("div", "tovi-dialog");
    this.element.hidden = true;
    this.card = el("div", "tovi-dialog-card");
    this.card.setAttribute("role", "dialog");
    this.card.setAttribute("aria-label", "Open URL");
    const heading = el("div", "tovi-dialog-title", "Open URL");
    this.input = el("input", "tovi-url-input");
    this.input.type = "text";
    this.input.setAttribute("aria-label", "URL");
    this.input.placeholder = "SWF, MP4, WebM, MOV, M4V, FLV, F4V, M3U8";
    this.input.spellcheck = false;
    this.input.autocomplete = "off";
    const actions = el("div", "tovi-dialog-actions");
    const cancel = el("button", "tovi-button", "Cancel");
    cancel.type = "button";
    const open = el("button", "tovi-button tovi-primary", "Open");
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
    this.element.hidden = false;
    this.input.focus();
  }

  close(): void {
    this.element.hidden = true;
    this.input.value = "";
  }

  private commit(): void {
    const text = this.input.value.trim();
    if (!text) return;
    this.close();
    this.context.requests.enqueue([itemFromAddress(text)]);
  }
}
