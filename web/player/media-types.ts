// Media types by file name, items made from addresses, and absolute media
// addresses.
import type { MediaType, PlaylistItem } from "./types";

const TYPE_BY_EXTENSION: ReadonlyArray<[string, MediaType]> = [
  [".swf", "swf"], [".flv", "flv"], [".f4v", "f4v"], [".m3u8", "hls"],
  [".mp4", "video"], [".m4v", "video"], [".webm", "video"], [".mov", "video"], [".mkv", "video"],
  [".avi", "video"], [".wmv", "video"], [".3gp", "video"], [".3g2", "video"],
];
// The web view plays these without conversion; the builders convert the rest.
const DIRECT_MEDIA_EXTENSIONS = [".swf", ".flv", ".f4v", ".mp4", ".m4v", ".webm", ".m3u8"];

// An address loses its query and fragment before its ending is read.
function bareName(name: string): string {
  return String(name ?? "").split("?")[0].split("#")[0].toLowerCase();
}

const typeOfEnding = (lower: string) => TYPE_BY_EXTENSION.find(([ending]) => lower.endsWith(ending))?.[1];
const isDirectEnding = (lower: string) => DIRECT_MEDIA_EXTENSIONS.some((ending) => lower.endsWith(ending));

export function typeFromName(name: string): MediaType | undefined {
  return typeOfEnding(bareName(name));
}

export function isDirectMedia(name: string): boolean {
  return isDirectEnding(bareName(name));
}

export function itemFromUrl(url: string, name: string = url): PlaylistItem {
  return { title: name, type: typeFromName(name) ?? typeFromName(url) ?? "video", url };
}

// A local file's name is no address: "game #2.swf" and "what?.flv" keep
// every character, so their endings are read from the whole name.
export function isDirectMediaFile(name: string): boolean {
  return isDirectEnding(String(name ?? "").toLowerCase());
}

export function itemFromFile(url: string, name: string): PlaylistItem {
  return { title: name, type: typeOfEnding(String(name ?? "").toLowerCase()) ?? "video", url };
}

function documentBase(): string | undefined {
  return typeof document === "undefined" ? undefined : document.baseURI;
}

// The title of a typed address is its last path segment ("clip.mp4" of
// "https://host/a/clip.mp4?x=1"); the whole text when it has none.
export function itemFromAddress(text: string): PlaylistItem {
  let title = text;
  try {
    const segments = new URL(text, documentBase()).pathname.split("/").filter((s) => s !== "");
    if (segments.length) title = segments[segments.length - 1];
  } catch {
    // not an address; the text stays the title
  }
  return itemFromUrl(text, title);
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function absoluteMediaUrl(url: string): string {
  if (!url || url.startsWith("blob:") || url.startsWith("data:") || SCHEME.test(url)) return url;
  try {
    return new URL(url, documentBase()).href;
  } catch {
    return url;
  }
}

export function isRtmp(item: PlaylistItem): boolean {
  return item.type === "rtmp" || String(item.url ?? "").startsWith("rtmp://");
}
