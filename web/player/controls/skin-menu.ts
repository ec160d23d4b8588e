// The skin pop-up: one button per skin, opened from a skin holder.
import type { ControlContext } from "../state";
import { el } from "../dom";
import { SKINS } from "../skins";

export class SkinMenu {
  readonly element: HTMLDivElement;
  private readonly context: ControlContext;

  constructor(context: ControlContext) {
    this.context = context;
    this.element = el("div", "tovi-menu");
    this.element.hidden = true;
    this.element.setAttribute("role", "menu");
    for (const skin of SKINS) {
      const item = el("button", "tovi-menu-item");
      item.type = "button";
      item.dataset.skin = skin.name;
      item.setAttribute("role", "menuitemradio");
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
  }

  hide(): void {
    this.element.hidden = true;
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
