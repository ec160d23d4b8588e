// The configuration file: the settings written as JSON, saved and imported
// through the host's dialogs (or the browser's download and file input), and
// loaded from the host's default path at start-up.
import { hasHost, invoke } from "./bridge";
import { downloadBlob } from "./download";
import { lookupText } from "./i18n";
import { dialogPath } from "./output";
import {
  adFile, adPositionValue, forgetAdFile, isOn, markKindValue, markPositionValue, nameAdFile, numberOf, paletteValue,
  paintRanges, playerSizeValue, rawValue, styleValue, takePaletteAccent, textOf, updateRows,
} from "./settings";
import { readSwitches } from "./settings-options";
import { readStored, storageKeys, writeStored } from "./state";
import { showStatus } from "./status";

export const configKind = "zudezoviv-config";
export const configFileName = "player-config.json";
const jsonFilter = [{ name: "JSON", extensions: ["json"] }];

let rememberedPath = readStored(storageKeys.config) ?? "";

function rememberPath(path: string): void {
  rememberedPath = path;
  writeStored(storageKeys.config, path);
}

export function collectConfig() {
  return {
    kind: configKind,
    version: 1,
    player: {
      style: styleValue(),
      palette: paletteValue(),
      accent: textOf("accent"),
      size: playerSizeValue(),
      width: numberOf("width", 640),
      height: numberOf("height", 360),
      volume: numberOf("volume", 0.8),
      ...readSwitches(isOn),
    },
    brand: {
      kind: markKindValue(),
      text: textOf("mark"),
      href: textOf("mark-href"),
      position: markPositionValue(),
      fontFamily: rawValue("mark-family") || "Arial, sans-serif",
      fontSize: numberOf("mark-size", 16),
      color: textOf("mark-color") || "#ffffff",
      background: textOf("mark-bg") || "#2a3340",
      bold: isOn("mark-bold"),
    },
    ad: {
      kind: rawValue("ad-kind"),
      at: numberOf("ad-at", 0),
      for: numberOf("ad-for", 5),
      size: rawValue("ad-size"),
      pos: adPositionValue(),
      width: numberOf("ad-width", 640),
      height: numberOf("ad-height", 360),
      fileName: adFile.name,
    },
  };
}

export function configText(): string {
  return `${JSON.stringify(collectConfig(), null, 2)}\n`;
}

type Members = Record<string, unknown>;

const isRecord = (value: unknown): value is Members =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function setControl(id: string, value: unknown): void {
  const el = document.getElementById(id) as HTMLInputElement | HTMLSelectElement | null;
  if (!el) return;
  if (el instanceof HTMLInputElement && el.type === "checkbox") el.checked = Boolean(value);
  else el.value = String(value);
}

// Members applied when non-empty, and members applied whenever present and not null.
function applyMembers(source: Members, nonEmpty: Record<string, string>, present: Record<string, string>): void {
  for (const [member, id] of Object.entries(nonEmpty)) {
    const value = source[member];
    if (value !== undefined && value !== null && value !== "") setControl(id, value);
  }
  for (const [member, id] of Object.entries(present)) {
    const value = source[member];
    if (value !== undefined && value !== null) setControl(id, value);
  }
}

export function applyConfig(value: unknown, rebuildPreview: boolean, refreshPreview: () => void): boolean {
  if (!isRecord(value) || value.kind !== configKind) return false;
  const { player, brand, ad } = value;
  if (isRecord(player)) {
    applyMembers(
      player,
      { style: "player-style", palette: "player-palette", accent: "accent", size: "player-size" },
      {
        width: "width", height: "height", volume: "volume", autoplay: "autoplay", loop: "loop", controls: "controls",
        autoHide: "auto-hide", showPlaylist: "show-playlist", showFile: "show-file", showUrl: "show-url",
        showRepeatOne: "show-repeat-one", showRepeatList: "show-repeat-list", showSkin: "show-skin",
      },
    );
  }
  if (isRecord(brand)) {
    applyMembers(
      brand,
      { kind: "mark-kind", position: "mark-pos", fontFamily: "mark-family", color: "mark-color", background: "mark-bg" },
      { text: "mark", href: "mark-href", fontSize: "mark-size", bold: "mark-bold" },
    );
  }
  if (isRecord(ad)) {
    forgetAdFile();
    applyMembers(
      ad,
      { size: "ad-size", pos: "ad-pos" },
      { kind: "ad-kind", at: "ad-at", for: "ad-for", width: "ad-width", height: "ad-height" },
    );
    if (typeof ad.fileName === "string" && ad.fileName !== "") nameAdFile(ad.fileName);
  }
  updateRows();
  paintRanges();
  takePaletteAccent();
  if (isRecord(player) && player.accent !== undefined && player.accent !== null && player.accent !== "") {
    setControl("accent", player.accent);
  }
  if (rebuildPreview) refreshPreview();
  return true;
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function showFailure(failure: unknown): void {
  showStatus(lookupText("config.failed", failureText(failure)));
}

// A leading byte-order mark, as some editors write, is no part of the JSON.
export function parseConfigText(text: string): unknown {
  return JSON.parse(text.startsWith("\uFEFF") ? text.slice(1) : text);
}

export function loadConfigText(text: string, refreshPreview: () => void): void {
  try {
    const applied = applyConfig(parseConfigText(text), true, refreshPreview);
    showStatus(lookupText(applied ? "config.imported" : "config.invalid"));
  } catch (failure) {
    showFailure(failure);
  }
}

async function defaultPath(): Promise<string> {
  if (rememberedPath) return rememberedPath;
  try {
    const answer = await invoke("default_config_path");
    if (typeof answer === "string" && answer !== "") return answer;
  } catch {
    // the bare file name below
  }
  return configFileName;
}

// UTF-8 bytes as base64, in chunks so a long text does not overflow the call stack.
export function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export const withJsonExtension = (path: string) => (path.toLowerCase().endsWith(".json") ? path : `${path}.json`);

// Only "no such file" means there is none; any other answer means something
// is there that the write would replace or fail on.
async function fileExists(path: string): Promise<boolean> {
  try {
    await invoke("read_text_file", { path });
    return true;
  } catch (failure) {
    return !String(failure).endsWith("(os error 2)");
  }
}

async function confirmReplace(path: string): Promise<boolean> {
  const message = lookupText("config.replace", path);
  return (await invoke("plugin:dialog|message", { message, buttons: "OkCancel" })) === "Ok";
}

export async function saveConfigFile(): Promise<void> {
  try {
    const text = configText();
    if (!hasHost()) {
      downloadBlob(new Blob([text], { type: "application/json" }), configFileName);
      showStatus(lookupText("config.saved", configFileName));
      return;
    }
    const options = { defaultPath: await defaultPath(), filters: jsonFilter };
    const chosen = dialogPath(await invoke("plugin:dialog|save", { options }));
    if (!chosen) {
      showStatus(lookupText("config.cancelled"));
      return;
    }
    const path = withJsonExtension(chosen);
    // The save dialog asked about the name as typed; the name with ".json"
    // appended is asked about here.
    if (path !== chosen && (await fileExists(path)) && !(await confirmReplace(path))) {
      showStatus(lookupText("config.cancelled"));
      return;
    }
    await invoke("write_file", { path, dataBase64: utf8Base64(text) });
    rememberPath(path);
    showStatus(lookupText("config.saved", path));
  } catch (failure) {
    showFailure(failure);
  }
}

export async function importConfigFile(refreshPreview: () => void): Promise<void> {
  if (!hasHost()) {
    document.getElementById("config-file")?.click();
    return;
  }
  let text: string;
  try {
    const options = { multiple: false, defaultPath: await defaultPath(), filters: jsonFilter };
    const path = dialogPath(await invoke("plugin:dialog|open", { options }));
    if (!path) {
      showStatus(lookupText("config.cancelled"));
      return;
    }
    const answer = await invoke("read_text_file", { path });
    text = typeof answer === "string" ? answer : String(answer);
    rememberPath(path);
  } catch (failure) {
    showFailure(failure);
    return;
  }
  loadConfigText(text, refreshPreview);
}

export function wireConfigInput(refreshPreview: () => void): void {
  const fileInput = document.getElementById("config-file") as HTMLInputElement | null;
  fileInput?.addEventListener("change", () => {
    const file = fileInput.files?.[0];
    fileInput.value = "";
    if (!file) return;
    file.text().then((text) => loadConfigText(text, refreshPreview), showFailure);
  });
}

// Start-up only: reads the host's default path, never the remembered one, and
// keeps quiet about every failure.
export async function autoLoadConfig(refreshPreview: () => void): Promise<void> {
  if (!hasHost()) return;
  try {
    const path = await invoke("default_config_path");
    if (typeof path !== "string" || path === "") return;
    const text = await invoke("read_text_file", { path });
    if (typeof text !== "string") return;
    if (applyConfig(parseConfigText(text), false, refreshPreview)) rememberPath(path);
  } catch {
    // no file, unreadable or not a configuration: the defaults stand
  }
}
