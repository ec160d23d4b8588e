// The choices offered by the Layout and Advance pages and the rules that turn
// a control's raw state into a setting value.

export interface Choice {
  value: string;
  label: string; // a text key when `translated`, else shown as it stands
  translated: boolean;
}

const fixed = (value: string, label: string): Choice => ({ value, label, translated: false });
const keyed = (value: string, key: string): Choice => ({ value, label: key, translated: true });

export const styleChoices: readonly Choice[] = [
  ["modern", "Modern"], ["minimal", "Minimal"], ["classic", "Classic"], ["studio", "Studio"],
  ["cinema", "Cinema"], ["soft", "Soft"], ["frame", "Frame"], ["neon", "Neon"],
  ["luxe", "Luxe"], ["arc", "Arc"], ["pro", "Pro"], ["vinyl", "Vinyl"],
].map(([value, label]) => fixed(value, label));

// Palette name and the accent colour it brings.
export const paletteColours: ReadonlyArray<readonly [string, string]> = [
  ["azure", "#3b82f6"], ["sapphire", "#1d4ed8"], ["midnight", "#6366f1"], ["ocean", "#0d9488"],
  ["forest", "#15803d"], ["amber", "#d97706"], ["copper", "#b45309"], ["gold", "#c9a227"],
  ["ivory", "#d6b98c"], ["rose", "#be123c"], ["crimson", "#9f1239"], ["graphite", "#9ca3af"],
];
export const paletteChoices: readonly Choice[] = paletteColours.map(([name]) => keyed(name, `palette.${name}`));

export const playerSizeChoices: readonly Choice[] = [
  keyed("fill", "player.fill"), keyed("75", "player.p75"), keyed("50", "player.p50"),
  keyed("30", "player.p30"), keyed("custom", "player.custom"),
];

export const positionChoices: readonly Choice[] = [
  ["top-left", "topLeft"], ["top", "top"], ["top-right", "topRight"], ["left", "left"], ["center", "center"],
  ["right", "right"], ["bottom-left", "bottomLeft"], ["bottom", "bottom"], ["bottom-right", "bottomRight"],
].map(([value, key]) => keyed(value, `place.${key}`));

export const fontChoices: readonly Choice[] = [
  ["Arial, sans-serif", "Arial"],
  ["'Microsoft YaHei', 'PingFang SC', sans-serif", "微软雅黑"],
  ["SimHei, 'Microsoft YaHei', sans-serif", "黑体"],
  ["SimSun, serif", "宋体"],
  ["Georgia, serif", "Georgia"],
  ["'Times New Roman', Times, serif", "Times New Roman"],
  ["'Courier New', monospace", "Courier New"],
  ["Impact, sans-serif", "Impact"],
  ["Verdana, sans-serif", "Verdana"],
].map(([value, label]) => fixed(value, label));

export const markKindChoices: readonly Choice[] = [keyed("text", "side.markText"), keyed("url", "side.markHref")];

export const adKindChoices: readonly Choice[] = [
  keyed("", "ad.none"), keyed("image", "ad.image"), fixed("video", "MP4 / WebM"), fixed("swf", "SWF"),
];

export const adSizeChoices: readonly Choice[] = [
  keyed("player", "ad.fill"), keyed("half", "ad.half"), keyed("thirty", "ad.thirty"),
  keyed("twenty", "ad.twenty"), keyed("small", "ad.small"), keyed("custom", "ad.custom"),
];

export const adScales: Readonly<Record<string, number>> = { half: 0.5, thirty: 0.3, twenty: 0.2, small: 0.15 };

const valuesOf = (choices: readonly Choice[]) => choices.map((c) => c.value);
const oneOf = (choices: readonly Choice[], value: string, fallback: string) =>
  valuesOf(choices).includes(value) ? value : fallback;

export const readStyle = (value: string) => oneOf(styleChoices, value, "modern");
export const readPalette = (value: string) => oneOf(paletteChoices, value, "azure");
export const readPosition = (value: string, fallback: "top-right" | "center") => oneOf(positionChoices, value, fallback);
export const readPlayerSize = (value: string) => (["75", "50", "30", "custom"].includes(value) ? value : "fill");
export const readMarkKind = (value: string): "text" | "url" => (value === "url" ? "url" : "text");
export const isAdKind = (value: string): value is "image" | "video" | "swf" =>
  value === "image" || value === "video" || value === "swf";

export function paletteColour(name: string): string {
  return paletteColours.find(([palette]) => palette === name)?.[1] ?? paletteColours[0][1];
}

// The field's text as a number when finite; an empty field is 0.
export function readNumberText(text: string, fallback: number): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : fallback;
}

export function adFileAccept(kind: string): string {
  if (kind === "image") return "image/*";
  if (kind === "swf") return ".swf";
  return ".mp4,.webm,.m4v";
}

// Which optional rows of the Advance and Layout pages are shown.
export interface RowRules {
  markText: boolean;
  markUrl: boolean;
  playerCustom: boolean;
  adFile: boolean;
  adPlace: boolean;
  adCustom: boolean;
}

export function rowRules(markKind: string, playerSize: string, adKind: string, adSize: string): RowRules {
  const hasAd = isAdKind(adKind);
  return {
    markText: readMarkKind(markKind) === "text",
    markUrl: readMarkKind(markKind) === "url",
    playerCustom: playerSize === "custom",
    adFile: hasAd,
    adPlace: hasAd && adSize !== "player",
    adCustom: hasAd && adSize === "custom",
  };
}

// The on/off settings, read from the check boxes both builders name alike.
export function readSwitches(isOn: (id: string) => boolean) {
  return {
    autoplay: isOn("autoplay"),
    loop: isOn("loop"),
    controls: isOn("controls"),
    autoHide: isOn("auto-hide"),
    showPlaylist: isOn("show-playlist"),
    showFile: isOn("show-file"),
    showUrl: isOn("show-url"),
    showRepeatOne: isOn("show-repeat-one"),
    showRepeatList: isOn("show-repeat-list"),
    showSkin: isOn("show-skin"),
  };
}
