// The skin pop-up: one button per skin, opened from a skin holder.
import type { ControlContext } from "../state";
import { el } from "../dom";
import { textOf } from "../messages";
import { SKINS } from "../skins";

export class SkinMenu {
  readonly element: HTMLDivElement;
  private readonly context: ControlContext;
  private opener: HTMLElement | null = null;

  constructor(context: ControlContext) {
    this.context = context;
    this.element = el("div", "tovi-menu");
    this.element.hidden = true;
    this.element.setAttribute("role", "menu");
    this.element.setAttribute("aria-label", textOf("skins", context.language));
    this.element.addEventListener("keydown", (event) => this.moveFocus(event));
    for (const skin of SKINS) {
      const item = el("button", "tovi-menu-item");
      item.type = "button";
      item.dataset.skin = skin.name;
      item.setAttribute("role", "menuitemradio");
      item.tabIndex = -1;
      const swatch = el("span", "tovi-swatch");
      swatch.style.background = skin.swatch;
      item.append(swatch, el("span", "tovi-menu-label", skin.label));
      item.addEventListener("click", (event) => {
        event.stopPropagation();
        context.requests.setSkin(skin.name);
        this.closeAll();
      });
      this.element.appendChild(item);
    }
  }

  get isOpen(): boolean {
    return !this.element.hidden;
  }

  toggle(holder: HTMLElement): void {
    const openHere = this.isOpen && this.element.parentElement === holder;
    this.closeAll();
    if (openHere) return;
    holder.appendChild(this.element);
    this.element.hidden = false;
    this.markCurrent();
    this.opener = holder.querySelector<HTMLElement>(".tovi-icon");
    this.opener?.setAttribute("aria-expanded", "true");
    (this.element.querySelector<HTMLElement>(".is-current") ?? this.items()[0])?.focus();
  }

  hide(): void {
    const hadFocus = this.element.contains(document.activeElement);
    this.element.hidden = true;
    this.opener?.setAttribute("aria-expanded", "false");
    if (hadFocus) this.opener?.focus();
  }

  private items(): HTMLElement[] {
    return [...this.element.querySelectorAll<HTMLElement>(".tovi-menu-item")];
  }

  // The menu keys: arrows, Home and End move among the skins; Escape and Tab
  // close the menu.
  private moveFocus(event: KeyboardEvent): void {
    const items = this.items();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = { ArrowDown: at + 1, ArrowRight: at + 1, ArrowUp: at - 1, ArrowLeft: at - 1, Home: 0, End: items.length - 1 }[event.key];
    if (next !== undefined) {
      event.preventDefault();
      event.stopPropagation();
      items[(next + items.length) % items.length].focus();
    } else if (event.key === "Escape" || event.key === "Tab") {
      event.stopPropagation();
      this.hide();
    }
  }

  closeAll(): void {
    this.hide();
    this.context.requests.closeMenus();
  }

  markCurrent(): void {
    for (const item of this.element.querySelectorAll<HTMLButtonElement>(".tovi-menu-item")) {
      const current = item.dataset.skin === this.context.state.settings.skin;
      item.classList.toggle("is-current", current);
      item.setAttribute("aria-checked", String(current));
    }
  }
}
