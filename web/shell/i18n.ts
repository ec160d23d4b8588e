// Text lookup in the current language and the re-rendering of marked markup.
import { lookupIn, textTables } from "./texts";
import { page } from "./state";

export function lookupText(key: string, ...args: unknown[]): string {
  return lookupIn(textTables[page.language], key, args);
}

// Texts made by code (status line, notes, a saved hint) are not touched here:
// they keep the language they were made in.
export function applyMarkupTexts(root: ParentNode = document): void {
  document.documentElement.lang = page.language === "zh" ? "zh-CN" : "en";
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n]")) {
    el.textContent = lookupText(el.dataset.i18n ?? "");
  }
  for (const el of root.querySelectorAll<HTMLInputElement>("[data-i18n-placeholder]")) {
    el.placeholder = lookupText(el.dataset.i18nPlaceholder ?? "");
  }
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n-title]")) {
    el.title = lookupText(el.dataset.i18nTitle ?? "");
  }
}
