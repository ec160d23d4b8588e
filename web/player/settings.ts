// Settings: defaults, how create() options and a configuration merge, and
// loading a configuration given by address.
import type { PlayerConfig, PlayerOptions, PlayerSettings, PlaylistItem } from "./types";
import { messages } from "./messages";

export function defaultSettings(): PlayerSettings {
  return {
    autoplay: false, loop: false, repeatOne: false,
    showPlaylist: false, showFile: false, showUrl: false, showRepeatOne: false, showRepeatList: false, showSkin: false,
    autoHide: true, volume: 0.8, controls: true, mode: "unified",
    skin: "modern", palette: "azure", accent: "",
    watermark: {}, centerPlay: true, ads: [],
  };
}

// Options that override the configuration when given. watermark and ads are
// only initial values: a configuration that names them replaces them.
const EXPLICIT_KEYS = [
  "autoplay", "loop", "repeatOne", "showPlaylist", "showFile", "showUrl", "showRepeatOne", "showRepeatList",
  "showSkin", "autoHide", "volume", "controls", "mode", "skin", "palette", "accent", "centerPlay",
] as const satisfies ReadonlyArray<keyof PlayerSettings>;

const SETTING_KEYS = Object.keys(defaultSettings()) as Array<keyof PlayerSettings>;

function isPresent(value: unknown): boolean {
  return value !== null && value !== undefined;
}

function overlay(target: Partial<PlayerSettings>, source: Partial<PlayerSettings> | undefined, keys: ReadonlyArray<keyof PlayerSettings>): void {
  if (!source || typeof source !== "object") return;
  for (const key of keys) {
    if (isPresent(source[key])) (target as Record<string, unknown>)[key] = source[key];
  }
}

export function explicitSettings(options: Partial<PlayerOptions>): Partial<PlayerSettings> {
  const explicit: Partial<PlayerSettings> = {};
  overlay(explicit, options, EXPLICIT_KEYS);
  return explicit;
}

// The constructor's settings: defaults under every setting key the options
// name (watermark and ads included). The mode follows controls unless given.
export function initialSettings(options: Partial<PlayerOptions>): PlayerSettings {
  const settings = defaultSettings();
  overlay(settings, options, SETTING_KEYS);
  if (!isPresent(options.mode)) settings.mode = settings.controls === false ? "native" : "unified";
  if (settings.mode !== "native") settings.mode = "unified";
  settings.volume = clampVolume(settings.volume);
  return settings;
}

export function clampVolume(value: unknown): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return 0.8;
  return Math.min(1, Math.max(0, n));
}

function withExplicit(config: PlayerConfig, explicit: Partial<PlayerSettings>): PlayerConfig {
  const settings = { ...(config.settings && typeof config.settings === "object" ? config.settings : {}) };
  overlay(settings, explicit, EXPLICIT_KEYS);
  return { ...config, settings };
}

export async function loadPlayerConfig(options: Partial<PlayerOptions>): Promise<PlayerConfig> {
  const explicit = explicitSettings(options);
  if (typeof options.config === "string") {
    const response = await fetch(options.config);
    if (!response.ok) throw new Error(messages.playlistFailed);
    const parsed = JSON.parse(await response.text()) as PlayerConfig;
    return withExplicit(parsed && typeof parsed === "object" ? parsed : {}, explicit);
  }
  if (options.config && typeof options.config === "object") return withExplicit(options.config, explicit);
  return { playlist: options.source ? [options.source] : [], settings: explicit };
}

// Start-up merge: every key the loaded configuration holds wins, so a setting
// from a configuration acts like the same option given to create(): the mode
// follows a configured controls flag unless someone names the mode. A repeated
// single item excludes repeating the list.
export function mergeSettings(current: PlayerSettings, loaded: Partial<PlayerSettings> | undefined, options: Partial<PlayerOptions>): PlayerSettings {
  const merged = { ...current };
  overlay(merged, loaded, SETTING_KEYS);
  if (!isPresent(options.mode) && !isPresent(loaded?.mode)) merged.mode = merged.controls === false ? "native" : "unified";
  if (merged.mode !== "native") merged.mode = "unified";
  if (merged.repeatOne === true) merged.loop = false;
  merged.volume = clampVolume(merged.volume);
  return merged;
}

export function startPlaylist(config: PlayerConfig, source: PlaylistItem | undefined): PlaylistItem[] {
  const list = Array.isArray(config.playlist) ? config.playlist.filter((i) => i && typeof i === "object") : [];
  if (list.length === 0 && source) return [source];
  return list;
}

export function clampIndex(index: unknown, length: number): number {
  const n = Math.trunc(Number(index));
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.min(n, length - 1);
}
