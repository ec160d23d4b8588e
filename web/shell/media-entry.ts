// One row of the media list and the rules that decide how a file becomes one.

import type { PlaylistItem } from "@vantreo/player";

export interface MediaEntry {
  item: PlaylistItem;
  payload?: Blob;
  payloadName?: string;
  note: string;
}

// Only the first bytes of an FLV or F4V are read for the probe.
export const probeHeadBytes = 262144;

// A converted file keeps its name with ".mp4" as its last extension.
export function convertedName(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot >= 0 ? name.slice(0, dot) : name) + ".mp4";
}

// MIME type asked of the web view per ending; any other name is unplayable
// without asking, so ".mkv", ".avi", ".wmv" and unknown endings always convert.
const askedTypes: ReadonlyArray<readonly [string, string]> = [
  [".webm", "video/webm"],
  [".mp4", "video/mp4"],
  [".m4v", "video/mp4"],
  [".mov", "video/quicktime"],
  [".3gp", "video/3gpp"],
  [".3g2", "video/3gpp"],
];

// File names are taken whole: "#" and "?" are ordinary characters in them.
export function canPlayVideoName(name: string, canPlayType: (mime: string) => string): boolean {
  const lower = name.toLowerCase();
  const match = askedTypes.find(([ending]) => lower.endsWith(ending));
  return match ? canPlayType(match[1]) !== "" : false;
}

export function needsConversion(
  name: string,
  type: string | undefined,
  isDirectMedia: (name: string) => boolean,
  canPlayType: (mime: string) => string,
): boolean {
  return !isDirectMedia(name) && type === "video" && !canPlayVideoName(name, canPlayType);
}

// The HLS address as typed, refused when it is RTMP in any letter case.
export type StreamVerdict = { kind: "empty" } | { kind: "rtmp" } | { kind: "hls"; url: string };

export function judgeStreamAddress(typed: string): StreamVerdict {
  const url = typed.trim();
  if (url.toLowerCase().startsWith("rtmp://")) return { kind: "rtmp" };
  if (url === "") return { kind: "empty" };
  return { kind: "hls", url };
}
