// Small DOM helpers. Outside text only ever goes through textContent and
// attribute values, never through markup.
import { playerIcons, type IconName } from "./icons";

export function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function setIcon(button: HTMLElement, icon: IconName): void {
  if (button.dataset.icon === icon) return;
  button.dataset.icon = icon;
  button.innerHTML = playerIcons[icon];
}

export function setLabel(button: HTMLElement, label: string): void {
  button.setAttribute("aria-label", label);
  button.title = label;
}

export function makeIconButton(label: string, icon: IconName, action: (event: MouseEvent) => void, className = "tovi-icon"): HTMLButtonElement {
  const button = el("button", className);
  button.type = "button";
  setLabel(button, label);
  setIcon(button, icon);
  button.addEventListener("click", (event) => {
    event.stopPropagation();
    action(event);
  });
  return button;
}

export function setShown(node: HTMLElement | null | undefined, shown: boolean): void {
  if (node) node.hidden = !shown;
}

// Links from configurations are untrusted: only web addresses may become an
// anchor, so a "javascript:" entry can never run in the page.
export function safeLinkUrl(address: unknown): string | null {
  const text = typeof address === "string" ? address.trim() : "";
  if (!text) return null;
  try {
    const url = new URL(text, document.baseURI);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}
