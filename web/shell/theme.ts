// Dark is the base look of the style sheet; "light-theme" overrides its colours.
import { markSelected } from "./check-marks";
import { storageKeys, writeStored } from "./state";

export type Theme = "light" | "dark";

export function setTheme(theme: Theme): void {
  document.body.classList.toggle("light-theme", theme === "light");
  writeStored(storageKeys.theme, theme);
  markSelected(["theme-light", "theme-dark"], theme === "light" ? "theme-light" : "theme-dark");
}
