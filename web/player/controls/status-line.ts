// The status line over the stage: "Loading…" while an item opens, a failure
// (announced as an alert, with a retry where trying again can help) whatever
// the play state, or the muted-autoplay hint. Its one action button carries
// an icon only, so the line's text is the message alone.
import { el, setIcon, setLabel } from "../dom";
import type { IconName } from "../icons";
import { messages, shownText, type Language } from "../messages";

type Kind = "status" | "failure" | "hint";

export class StatusLine {
  readonly element: HTMLDivElement;
  private readonly text: HTMLSpanElement;
  private readonly action: HTMLButtonElement;
  private kind: Kind = "status";
  private onAction: (() => void) | null = null;

  constructor(private readonly language: Language | undefined) {
    this.element = el("div", "tovi-status");
    this.element.hidden = true;
    this.element.setAttribute("role", "status");
    this.text = el("span", "tovi-status-text");
    this.action = el("button", "tovi-status-action");
    this.action.type = "button";
    this.action.hidden = true;
    this.action.addEventListener("click", (event) => {
      event.stopPropagation();
      this.onAction?.();
    });
    this.element.append(this.text, this.action);
    // The whole hint is the unmute button's target.
    this.element.addEventListener("click", (event) => {
      if (this.kind !== "hint") return;
      event.stopPropagation();
      this.onAction?.();
    });
  }

  get showsFailure(): boolean {
    return this.kind === "failure" && !this.element.hidden;
  }

  show(text: string): void {
    this.set("status", text, null);
  }

  // retry: what the retry button does; null shows no button.
  showFailure(text: string, retry: (() => void) | null): void {
    this.set("failure", text, retry ? { label: "retry", icon: "repeat", run: retry } : null);
  }

  showHint(text: string, run: () => void): void {
    this.set("hint", text, { label: "unmuteHint", icon: "muted", run });
  }

  clear(): void {
    this.set("status", "", null);
  }

  clearHint(): void {
    if (this.kind === "hint") this.clear();
  }

  // Clears everything but a failure, which stays until something new starts.
  clearNotice(): void {
    if (this.kind !== "failure") this.clear();
  }

  private set(kind: Kind, text: string, action: { label: "retry" | "unmuteHint"; icon: IconName; run: () => void } | null): void {
    this.kind = kind;
    this.element.setAttribute("role", kind === "failure" ? "alert" : "status");
    this.element.classList.toggle("is-failure", kind === "failure" && text !== "");
    this.element.classList.toggle("is-hint", kind === "hint" && text !== "");
    this.text.textContent = shownText(text, this.language);
    this.element.hidden = text === "";
    this.onAction = action ? action.run : null;
    this.action.hidden = !action;
    if (action) {
      setLabel(this.action, shownText(messages[action.label], this.language));
      setIcon(this.action, action.icon);
    }
  }
}
