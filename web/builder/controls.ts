// The layout, buttons, watermark and ad controls: their choices, and the
// player settings, watermark and ad they stand for.
import type { AdEntry, PlayerSettings, Watermark } from "@vantreo/player";
import {
  adFileAccept, adScales, fontChoices, isAdKind, paletteColour, paletteColours, positionChoices, readNumberText,
  readPalette, readPlayerSize, readPosition, readStyle, readSwitches, rowRules, styleChoices,
} from "../shell/settings-options";
import { byId, state, t } from "./state";

const input = (id: string) => byId<HTMLInputElement>(id);
const isOn = (id: string) => input(id)?.checked ?? false;
const raw = (id: string) => input(id)?.value ?? "";
const trimmed = (id: string) => raw(id).trim();
// An empty field is 0; a missing field or one without a number is the fallback.
const numberOf = (id: string, fallback: number) => (input(id) ? readNumberText(raw(id), fallback) : fallback);

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
// "place.topLeft" and "palette.azure" are "placeTopLeft" and "paletteAzure" here.
const keyOf = (dotted: string) => {
  const [group, name] = dotted.split(".");
  return group + capitalised(name);
};

function fill(select: HTMLSelectElement, options: ReadonlyArray<{ value: string; label: string; key?: string }>, chosen: string) {
  select.replaceChildren(...options.map((option) => {
    const el = document.createElement("option");
    el.value = option.value;
    el.textContent = option.key ? t(option.key) : option.label;
    if (option.key) el.dataset.i18n = option.key;
    return el;
  }));
  select.value = chosen;
}

export function fillChoices(): void {
  fill(byId<HTMLSelectElement>("player-style")!, styleChoices, "modern");
  fill(byId<HTMLSelectElement>("player-palette")!,
    paletteColours.map(([name]) => ({ value: name, label: name, key: keyOf(`palette.${name}`) })), "azure");
  fill(byId<HTMLSelectElement>("mark-family")!, fontChoices, fontChoices[0].value);
  for (const select of document.querySelectorAll<HTMLSelectElement>("select.positions")) {
    fill(select, positionChoices.map((c) => ({ value: c.value, label: c.value, key: keyOf(c.label) })), select.dataset.default ?? "center");
  }
}

export function readWatermark(): Watermark {
  return {
    text: trimmed("mark"),
    href: trimmed("mark-href"),
    position: readPosition(raw("mark-pos"), "top-right"),
    fontFamily: raw("mark-family"),
    fontSize: numberOf("mark-size", 16),
    color: trimmed("mark-color") || "#ffffff",
    background: trimmed("mark-bg"),
    bold: isOn("mark-bold"),
  };
}

export function readAds(): AdEntry[] {
  const kind = raw("ad-kind");
  if (!isAdKind(kind)) return [];
  const size = raw("ad-size");
  const ad: AdEntry = { kind, atSec: numberOf("ad-at", 0), durationSec: numberOf("ad-for", 5) };
  if (state.adFile.url) ad.url = state.adFile.url;
  if (size === "custom") {
    ad.width = numberOf("ad-width", 640);
    ad.height = numberOf("ad-height", 360);
  }
  if (size in adScales) ad.scale = adScales[size];
  if (size !== "player") ad.position = readPosition(raw("ad-pos"), "center");
  return [ad];
}

export type BuilderSettings = Omit<PlayerSettings, "repeatOne">;

// In the package's order.
export function readSettings(): BuilderSettings {
  const palette = readPalette(raw("player-palette"));
  const switches = readSwitches(isOn);
  return {
    ...switches,
    volume: numberOf("volume", 0.8),
    skin: readStyle(raw("player-style")),
    palette,
    accent: paletteColour(palette),
    watermark: readWatermark(),
    centerPlay: true,
    ads: readAds(),
    mode: switches.controls ? "unified" : "native",
  };
}

export const playerSize = () => readPlayerSize(raw("player-size")) as "fill" | "75" | "50" | "30" | "custom";
export const customSize = () => ({ width: numberOf("width", 640), height: numberOf("height", 360) });

export function updateRows(): void {
  const rules = rowRules("text", raw("player-size"), raw("ad-kind"), raw("ad-size"));
  byId("size-fields")!.hidden = !rules.playerCustom;
  byId("ad-fields")!.hidden = !rules.adFile;
  byId("ad-size-fields")!.hidden = !rules.adCustom;
  byId("ad-pos-field")!.hidden = !rules.adPlace;
  input("ad-file")!.accept = adFileAccept(raw("ad-kind"));
}
