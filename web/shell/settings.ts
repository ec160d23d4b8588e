// The settings controls of the Layout and Advance pages: reading them, the
// rows they show, the chosen ad file, and how the preview follows them.
import type { AdEntry, Watermark } from "@vantreo/player";
import type { BuilderSettings } from "./preview";
import { page } from "./state";
import {
  adFileAccept, adScales, isAdKind, paletteColour, readMarkKind, readNumberText, readPalette, readPlayerSize,
  readPosition, readStyle, readSwitches, rowRules,
} from "./settings-options";

const control = (id: string) => document.getElementById(id) as HTMLInputElement | null;

export const isOn = (id: string): boolean => control(id)?.checked ?? false;
export const textOf = (id: string): string => (control(id)?.value ?? "").trim();
export const rawValue = (id: string): string => control(id)?.value ?? "";
export const numberOf = (id: string, fallback: number): number => readNumberText(rawValue(id), fallback);

export const styleValue = () => readStyle(rawValue("player-style"));
export const paletteValue = () => readPalette(rawValue("player-palette"));
export const playerSizeValue = () => readPlayerSize(rawValue("player-size"));
export const markKindValue = () => readMarkKind(rawValue("mark-kind"));
export const markPositionValue = () => readPosition(rawValue("mark-pos"), "top-right");
export const adPositionValue = () => readPosition(rawValue("ad-pos"), "center");

// At most one chosen ad file, with the object address the preview plays.
interface AdFile {
  file: File | null;
  name: string;
  url: string;
}
export const adFile: AdFile = { file: null, name: "", url: "" };

function showAdFileName(): void {
  const label = document.getElementById("ad-file-name");
  if (label) label.textContent = adFile.name;
}

export function forgetAdFile(): void {
  if (adFile.url) URL.revokeObjectURL(adFile.url);
  adFile.file = null;
  adFile.name = "";
  adFile.url = "";
  const inputEl = control("ad-file");
  if (inputEl) inputEl.value = "";
  showAdFileName();
}

// A configuration file names the ad file it was saved with, without its bytes.
export function nameAdFile(name: string): void {
  adFile.name = name;
  showAdFileName();
}

function chooseAdFile(files: FileList | null): void {
  if (adFile.url) URL.revokeObjectURL(adFile.url);
  const file = files?.[0] ?? null;
  adFile.file = file;
  adFile.name = file?.name ?? "";
  adFile.url = file ? URL.createObjectURL(file) : "";
  showAdFileName();
  const inputEl = control("ad-file");
  if (inputEl) inputEl.value = "";
}

export function readWatermark(): Watermark {
  const asUrl = markKindValue() === "url";
  return {
    text: asUrl ? textOf("mark-href") : textOf("mark"),
    href: asUrl ? textOf("mark-href") : "",
    position: markPositionValue(),
    fontFamily: rawValue("mark-family"),
    fontSize: numberOf("mark-size", 16),
    color: textOf("mark-color") || "#ffffff",
    background: textOf("mark-bg"),
    bold: isOn("mark-bold"),
  };
}

export function readAds(): AdEntry[] {
  const kind = rawValue("ad-kind");
  if (!isAdKind(kind)) return [];
  const size = rawValue("ad-size");
  const entry: AdEntry = { kind, atSec: numberOf("ad-at", 0), durationSec: numberOf("ad-for", 5) };
  if (adFile.url) entry.url = adFile.url;
  if (size === "custom") {
    entry.width = numberOf("ad-width", 640);
    entry.height = numberOf("ad-height", 360);
  }
  if (size in adScales) entry.scale = adScales[size];
  if (size !== "player") entry.position = adPositionValue();
  return [entry];
}

export function readSettings(): BuilderSettings {
  const switches = readSwitches(isOn);
  return {
    ...switches,
    volume: numberOf("volume", 0.8),
    skin: styleValue(),
    palette: paletteValue(),
    accent: textOf("accent"),
    watermark: readWatermark(),
    centerPlay: true,
    ads: readAds(),
    mode: switches.controls ? "unified" : "native",
  };
}

function showRow(id: string, shown: boolean): void {
  const el = document.getElementById(id);
  if (el) el.hidden = !shown;
}

export function updateRows(): void {
  const rules = rowRules(rawValue("mark-kind"), rawValue("player-size"), rawValue("ad-kind"), rawValue("ad-size"));
  showRow("mark-text-row", rules.markText);
  showRow("mark-url-row", rules.markUrl);
  showRow("player-custom-w", rules.playerCustom);
  showRow("player-custom-h", rules.playerCustom);
  showRow("ad-file-row", rules.adFile);
  showRow("ad-panel", rules.adFile);
  showRow("ad-place-row", rules.adPlace);
  showRow("ad-custom-w", rules.adCustom);
  showRow("ad-custom-h", rules.adCustom);
  const inputEl = control("ad-file");
  if (inputEl) inputEl.accept = adFileAccept(rawValue("ad-kind"));
}

// A range's track is filled up to its value by the style sheet's own drawing.
export function paintRanges(): void {
  for (const range of document.querySelectorAll<HTMLInputElement>('input[type="range"]')) {
    const low = Number(range.min || 0), high = Number(range.max || 100);
    const share = high > low ? (Number(range.value) - low) / (high - low) : 0;
    range.style.setProperty("--range-fill", `${Math.round(Math.min(1, Math.max(0, share)) * 1000) / 10}%`);
  }
}

// Volume and loop reach the running preview in place, so moving the slider
// neither rebuilds it nor starts the video over.
function applyVolume(): void {
  paintRanges();
  page.preview?.volume(numberOf("volume", 0.8));
}

function applyLoop(): void {
  const preview = page.preview;
  if (preview && preview.state.settings.loop !== isOn("loop")) preview.toggleRepeatList();
}

export function takePaletteAccent(): void {
  const accent = control("accent");
  if (accent) accent.value = paletteColour(paletteValue());
}

export interface SettingsActions {
  refreshPreview(): void;
  renewDockLabel(): void;
}

function on(ids: readonly string[], events: readonly string[], reaction: () => void): void {
  for (const id of ids) for (const event of events) document.getElementById(id)?.addEventListener(event, reaction);
}

export function wireSettings(actions: SettingsActions): void {
  const rebuild = () => actions.refreshPreview();
  const watermark = () => page.preview?.setWatermark(readWatermark());
  on(
    ["width", "height", "autoplay", "controls", "auto-hide", "show-playlist", "show-file", "show-url",
      "show-repeat-one", "show-repeat-list", "show-skin", "ad-at", "ad-for", "ad-width", "ad-height", "ad-pos"],
    ["change"],
    rebuild,
  );
  on(["volume"], ["input", "change"], applyVolume);
  on(["loop"], ["change"], applyLoop);
  on(["player-size", "width", "height"], ["change"], updateRows);
  on(["mark", "mark-href", "mark-pos", "mark-family", "mark-size", "mark-bold"], ["change"], watermark);
  on(["mark", "mark-href", "mark-size"], ["input"], watermark);
  on(["mark-color", "mark-bg"], ["input", "change"], watermark);
  on(["mark-kind"], ["change"], () => {
    updateRows();
    watermark();
  });
  on(["player-style"], ["change"], () => {
    page.preview?.setSkin(styleValue());
    actions.renewDockLabel();
  });
  on(["accent"], ["input"], () => page.preview?.setAccent(textOf("accent")));
  on(["player-palette"], ["change"], () => {
    takePaletteAccent();
    page.preview?.setPalette(paletteValue());
    page.preview?.setAccent(textOf("accent"));
    actions.renewDockLabel();
  });
  on(["ad-kind"], ["change"], () => {
    forgetAdFile();
    updateRows();
    rebuild();
  });
  on(["ad-size"], ["change"], () => {
    updateRows();
    rebuild();
  });
  on(["pick-ad"], ["click"], () => control("ad-file")?.click());
  on(["ad-file"], ["change"], () => {
    chooseAdFile(control("ad-file")?.files ?? null);
    rebuild();
  });
  updateRows();
  paintRanges();
}
