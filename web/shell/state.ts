// The one page state of the builder, held for the page's lifetime.
import type { VoruReduvi } from "@vantreo/player";
import type { Language } from "./texts";
import type { MediaEntry } from "./media-entry";

export interface PageState {
  language: Language;
  building: boolean;
  outputFolder: string;
  outputSaved: boolean;
  media: MediaEntry[];
  selection: Set<number>;
  currentIndex: number;
  preview: VoruReduvi | null;
}

export const storageKeys = {
  language: "zudezoviv-lang",
  theme: "zudezoviv-theme",
  listWidth: "zudezoviv-list-width",
  output: "zudezoviv-output",
  config: "zudezoviv-config",
} as const;

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage full or disabled: the choice holds for this run only
  }
}

export const page: PageState = {
  language: "en",
  building: false,
  outputFolder: readStored(storageKeys.output) ?? "",
  outputSaved: false,
  media: [],
  selection: new Set(),
  currentIndex: 0,
  preview: null,
};
