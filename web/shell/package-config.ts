// The package configuration (playlist.json, and the same object inside
// player.html) made from the media list and the settings.
import type { AdEntry, PlayerConfig, PlaylistItem } from "@vantreo/player";
import { mediaPath, packageAddress } from "@vantreo/local-open";
import type { MediaEntry } from "./media-entry";
import type { BuilderSettings } from "./preview";


function playlistEntry(entry: MediaEntry): PlaylistItem {
  const { item } = entry;
  return {
    title: item.title,
    type: item.playback === "html5" ? "video" : item.type,
    url: entry.payloadName ? packageAddress(mediaPath(entry.payloadName)) : item.url,
  };
}

export interface ChosenAdFile {
  name: string;
  url: string; // the object address the preview plays; empty without a file
}

function packageAd(ad: AdEntry, adFile: ChosenAdFile): AdEntry {
  const { url, ...rest } = ad;
  if (adFile.url && url === adFile.url) return { ...rest, url: packageAddress(mediaPath(adFile.name)) };
  return rest;
}

const settingKeys = [
  "autoplay", "loop", "controls", "autoHide", "showPlaylist", "showFile", "showUrl", "showRepeatOne", "showRepeatList",
  "showSkin", "volume", "skin", "palette", "accent", "watermark", "centerPlay", "ads", "mode",
] as const;

export function packageConfig(media: readonly MediaEntry[], settings: BuilderSettings, adFile: ChosenAdFile): PlayerConfig {
  const ordered: Record<string, unknown> = {};
  for (const key of settingKeys) {
    ordered[key] = key === "ads" ? settings.ads.map((ad) => packageAd(ad, adFile)) : settings[key];
  }
  return { version: "1.0", playlist: media.map(playlistEntry), settings: ordered as PlayerConfig["settings"] };
}

// The chosen ad file goes into the package when an ad entry plays it.
export function adFileInUse(settings: BuilderSettings, adFile: ChosenAdFile): boolean {
  return adFile.url !== "" && settings.ads.some((ad) => ad.url === adFile.url);
}
