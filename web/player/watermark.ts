// The watermark box over the stage: a text, a picture, or a link.
import type { TextStyle, Watermark } from "./types";
import { el, safeLinkUrl } from "./dom";

export const POSITIONS = [
  "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right",
] as const;

export function positionClass(position: unknown, fallback: string): string {
  return "is-pos-" + ((POSITIONS as readonly unknown[]).includes(position) ? position : fallback);
}

export function applyTextStyle(node: HTMLElement, style: TextStyle): void {
  if (style.fontFamily) node.style.fontFamily = style.fontFamily;
  if (typeof style.fontSize === "number" && style.fontSize > 0) node.style.fontSize = `${style.fontSize}px`;
  if (style.color) node.style.color = style.color;
  if (style.background) node.style.background = style.background;
  if (style.bold) node.style.fontWeight = "700";
}

function linkHostName(href: string, fallback: string): string {
  try {
    return new URL(href).hostname.replace(/^www\./, "") || fallback;
  } catch {
    return fallback;
  }
}

export function paintBrand(root: HTMLElement, watermark: Watermark | null | undefined): void {
  root.querySelector(":scope > .tovi-brand")?.remove();
  const mark = watermark && typeof watermark === "object" ? watermark : {};
  if (!mark.text && !mark.image && !mark.href) return;
  const rawHref = typeof mark.href === "string" ? mark.href.trim() : "";
  const href = safeLinkUrl(rawHref);
  let box: HTMLElement;
  if (href) {
    const link = el("a");
    link.href = href;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    box = link;
  } else {
    box = el("div");
  }
  box.className = `tovi-brand ${positionClass(mark.position, "top-right")}${href ? " is-link" : ""}`;
  applyTextStyle(box, mark);
  if (mark.image) {
    const picture = el("img");
    picture.src = String(mark.image);
    picture.alt = mark.text ? String(mark.text) : "";
    box.appendChild(picture);
  }
  if (mark.text) box.appendChild(el("span", undefined, String(mark.text)));
  else if (!mark.image && rawHref) box.appendChild(el("span", undefined, linkHostName(rawHref, rawHref)));
  root.appendChild(box);
}
