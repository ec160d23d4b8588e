// The web builder page: a browser-only builder that delivers the player
// package as a zip archive download.
import { playerErrorText } from "@vantreo/player";
import { fillChoices, updateRows } from "./controls";
import { keepPlacementCleared, refreshPreview } from "./preview";
import { addFiles, addLive, drawQueue, showChosenNames } from "./queue";
import { byId, setStatus, state, storeLanguage, t } from "./state";
import type { Language } from "./texts";
import { archiveName, buildZipPackage } from "./zip-package";

function showAdFileName(): void {
  const label = byId("ad-file-name");
  if (label) label.textContent = state.adFile.name || t("noFile");
}

function applyTexts(): void {
  document.documentElement.lang = state.language === "zh" ? "zh-CN" : "en";
  for (const el of document.querySelectorAll<HTMLElement>("[data-i18n]")) el.textContent = t(el.dataset.i18n ?? "");
  for (const el of document.querySelectorAll<HTMLInputElement>("[data-i18n-placeholder]")) {
    el.placeholder = t(el.dataset.i18nPlaceholder ?? "");
  }
  for (const el of document.querySelectorAll<HTMLElement>("[data-i18n-title]")) el.title = t(el.dataset.i18nTitle ?? "");
  for (const button of document.querySelectorAll<HTMLElement>("[data-lang]")) {
    button.classList.toggle("is-on", button.dataset.lang === state.language);
  }
  showChosenNames();
  showAdFileName();
  drawQueue(refreshPreview);
}

function setLanguage(language: Language): void {
  storeLanguage(language);
  applyTexts();
}

function forgetAdFile(): void {
  if (state.adFile.url) URL.revokeObjectURL(state.adFile.url);
  state.adFile = { file: null, name: "", url: "" };
  const chooser = byId<HTMLInputElement>("ad-file");
  if (chooser) chooser.value = "";
  showAdFileName();
}

function chooseAdFile(file: File | null): void {
  if (state.adFile.url) URL.revokeObjectURL(state.adFile.url);
  state.adFile = file ? { file, name: file.name, url: URL.createObjectURL(file) } : { file: null, name: "", url: "" };
  showAdFileName();
}

function setExportProgress(percent: number): void {
  const track = byId("export-progress");
  const bar = track?.querySelector<HTMLElement>(".progress-bar");
  if (bar) bar.style.width = `${Math.round(percent)}%`;
  track?.setAttribute("aria-valuenow", String(Math.round(percent)));
  track?.classList.toggle("is-done", percent >= 100);
}

async function exportPackage(): Promise<void> {
  if (state.building) return;
  const button = byId<HTMLButtonElement>("export");
  state.building = true;
  if (button) button.disabled = true;
  setExportProgress(0);
  setStatus(t("building"));
  try {
    await buildZipPackage(setExportProgress);
    setExportProgress(100);
    setStatus(t("built", archiveName));
  } catch (failure) {
    setStatus(t("buildFailed", failure instanceof Error ? playerErrorText(failure) : String(failure)));
  } finally {
    state.building = false;
    if (button) button.disabled = false;
  }
}

function wire(): void {
  const files = byId<HTMLInputElement>("files")!;
  byId("pick-files")?.addEventListener("click", () => files.click());
  files.addEventListener("change", () => {
    const chosen = [...(files.files ?? [])];
    files.value = "";
    if (chosen.length) void addFiles(chosen, refreshPreview);
  });
  byId("add-live")?.addEventListener("click", () => addLive(refreshPreview));
  byId("lang-zh")?.addEventListener("click", () => setLanguage("zh"));
  byId("lang-en")?.addEventListener("click", () => setLanguage("en"));
  byId("export")?.addEventListener("click", () => void exportPackage());
  byId("pick-ad")?.addEventListener("click", () => byId<HTMLInputElement>("ad-file")?.click());
  byId("ad-file")?.addEventListener("change", () => {
    const chooser = byId<HTMLInputElement>("ad-file")!;
    chooseAdFile(chooser.files?.[0] ?? null);
    chooser.value = "";
    refreshPreview();
  });
  byId("ad-kind")?.addEventListener("change", () => {
    forgetAdFile();
    updateRows();
    refreshPreview();
  });
  for (const id of ["player-size", "ad-size"]) byId(id)?.addEventListener("change", updateRows);
  // Every control of the layout, buttons, watermark and ad groups but the
  // player size (which only shows or hides the custom size fields).
  const watched = document.querySelectorAll<HTMLElement>(".form-column input:not([type=file]), .form-column select");
  for (const el of watched) {
    if (el.id === "player-size" || el.id === "ad-kind" || el.id === "live-url" || el.classList.contains("queue-field")) continue;
    el.addEventListener("change", refreshPreview);
  }
}

function start(): void {
  for (const id of ["queue", "preview", "snippet", "transcode-note"]) {
    if (!byId(id)) throw new Error("制作器结构缺失。");
  }
  fillChoices();
  wire();
  applyTexts();
  updateRows();
  keepPlacementCleared();
  refreshPreview();
}

start();
