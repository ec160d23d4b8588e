// The web builder's page state, held for the page's lifetime; only the
// language is stored.
import type { PlaylistItem, VoruReduvi } from "@vantreo/player";
import { type Language, lookupIn, textTables } from "./texts";

export interface QueueEntry {
  item: PlaylistItem;
  file?: File; // the local file the entry came from; absent for converted files and live addresses
  payload?: Blob; // what goes under media/: the file, or the MP4 made from it
  payloadName?: string;
  note: string; // fixed when the entry is made
}

export const languageKey = "brelvin-builder-lang";

function storedLanguage(): Language {
  try {
    return localStorage.getItem(languageKey) === "zh" ? "zh" : "en";
  } catch {
    return "en";
  }
}

export const state = {
  language: storedLanguage(),
  queue: [] as QueueEntry[],
  current: 0,
  chosenNames: [] as string[],
  adFile: { file: null as File | null, name: "", url: "" },
  preview: null as VoruReduvi | null,
  building: false,
};

export function t(key: string, ...args: unknown[]): string {
  return lookupIn(textTables[state.language], key, args);
}

export function storeLanguage(language: Language): void {
  state.language = language;
  try {
    localStorage.setItem(languageKey, language);
  } catch {
    // storage disabled: the choice holds for this visit
  }
}

export function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

export function setStatus(text: string): void {
  const line = byId("transcode-note");
  if (line) line.textContent = text;
}
