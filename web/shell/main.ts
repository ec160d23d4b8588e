// The builder page of the main window: frame, menus, tabs, dialogs, and the
// order in which the page starts.
import { hasHost, invoke, windowAction } from "./bridge";
import { autoLoadConfig, importConfigFile, saveConfigFile, wireConfigInput } from "./config-file";
import { wireDialogs, showDialog } from "./dialogs";
import { applyMarkupTexts } from "./i18n";
import { markLanguage, startLanguage } from "./language";
import { refreshMediaList, wireMediaPage } from "./media-list";
import { chooseOutputFolder, openOutputFolder, refreshOutputDisplay, resolveOutputFolder } from "./output";
import { buildPackage } from "./package-build";
import { layoutPanes, wireSplitter } from "./panes";
import { refreshPreview, renewDockLabel } from "./preview";
import { wireSettings } from "./settings";
import { buildSettingsPages } from "./settings-markup";
import { page, readStored, storageKeys, writeStored } from "./state";
import type { Language } from "./texts";
import { type Theme, setTheme } from "./theme";

// The product web page, opened in a new browsing context when there is no host.
export const productWebsite = "https://vantreo.app/";

export function applyTexts(): void {
  applyMarkupTexts();
  refreshOutputDisplay();
  refreshMediaList();
}

export function setLanguage(language: Language): void {
  page.language = language;
  writeStored(storageKeys.language, language);
  applyTexts();
  markLanguage(language);
}

export function selectTab(name: string): void {
  for (const el of document.querySelectorAll<HTMLElement>("[data-tab], [data-page]")) {
    el.classList.toggle("is-active", (el.dataset.tab ?? el.dataset.page) === name);
  }
  for (const tab of document.querySelectorAll<HTMLElement>("[data-tab]")) {
    tab.setAttribute("aria-selected", String(tab.dataset.tab === name));
  }
}

function visitWebsite(): void {
  if (hasHost()) invoke("open_website").catch(() => undefined);
  else window.open(productWebsite, "_blank", "noopener,noreferrer");
}

function onClick(id: string, action: () => void): void {
  document.getElementById(id)?.addEventListener("click", action);
}

function wireMenus(): void {
  const entries: Array<[string, () => void]> = [
    ["menu-save-config", () => void saveConfigFile()],
    ["menu-import-config", () => void importConfigFile(refreshPreview)],
    ["menu-output", () => void chooseOutputFolder()],
    ["menu-open-output", openOutputFolder],
    ["menu-build", () => void buildPackage()],
    ["theme-light", () => setTheme("light")],
    ["theme-dark", () => setTheme("dark")],
    ["lang-en", () => setLanguage("en")],
    ["lang-zh", () => setLanguage("zh")],
    ["menu-site", visitWebsite],
    ["menu-about", () => showDialog("modal-about")],
  ];
  for (const [id, action] of entries) onClick(id, action);
  for (const item of document.querySelectorAll<HTMLElement>(".menu-item")) {
    item.addEventListener("click", () => dismissMenu(item));
  }
}

// A chosen entry closes its menu at once, even though the pointer still rests
// on it (and stays there while a native dialog the entry opened is up): the
// menu gives up its focus and shows again only once the pointer has left it
// or a key is pressed in it.
function dismissMenu(item: HTMLElement): void {
  const menu = item.closest<HTMLElement>(".menu");
  if (!menu) return;
  menu.classList.add("is-dismissed");
  if (document.activeElement instanceof HTMLElement && menu.contains(document.activeElement)) document.activeElement.blur();
  const reopen = () => {
    menu.classList.remove("is-dismissed");
    menu.removeEventListener("mouseleave", reopen);
    menu.removeEventListener("keydown", reopen);
  };
  menu.addEventListener("mouseleave", reopen);
  menu.addEventListener("keydown", reopen);
}

function wireFrame(): void {
  wireMenus();
  for (const tab of document.querySelectorAll<HTMLElement>("[data-tab]")) {
    tab.addEventListener("click", () => selectTab(tab.dataset.tab ?? ""));
  }
  wireDialogs();
  onClick("page-url", () => showDialog("modal-url"));
  onClick("pick-output", () => void chooseOutputFolder());
  onClick("open-output", openOutputFolder);
  onClick("btn-build", () => void buildPackage());
  onClick("win-minimize", () => windowAction("minimize"));
  onClick("win-close", () => windowAction("close"));
  wireMediaPage();
  buildSettingsPages();
  wireSettings({ refreshPreview, renewDockLabel: () => renewDockLabel() });
  wireConfigInput(refreshPreview);
  wireSplitter(document.getElementById("splitter") as HTMLElement, document.getElementById("config-area") as HTMLElement);
  window.addEventListener("resize", () => layoutPanes());
  layoutPanes();
}

async function start(): Promise<void> {
  const storedTheme: Theme = readStored(storageKeys.theme) === "dark" ? "dark" : "light";
  setTheme(storedTheme);
  page.language = await startLanguage(readStored(storageKeys.language), hasHost() ? (name) => invoke(name) : null);
  wireFrame();
  await resolveOutputFolder();
  applyTexts();
  markLanguage(page.language);
  await autoLoadConfig(refreshPreview);
  refreshPreview();
}

void start();
