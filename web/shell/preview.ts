// The live preview in the dock: one player, destroyed before the next is made.
import { VoruReduvi, type PlayerSettings } from "@vantreo/player";
import { page } from "./state";
import { clearStatusIfIdle, previewIsPlaying, previewRoot, showStatus } from "./status";

// The player settings the preview and the package share: every one but
// repeatOne. The Layout and Advance pages set them; until their controls exist
// these are their defaults.
export type BuilderSettings = Omit<PlayerSettings, "repeatOne">;

export function builderSettings(): BuilderSettings {
  return {
    autoplay: false,
    loop: false,
    controls: true,
    autoHide: true,
    showPlaylist: false,
    showFile: false,
    showUrl: false,
    showRepeatOne: false,
    showRepeatList: false,
    showSkin: false,
    volume: 0.8,
    skin: "modern",
    palette: "azure",
    accent: "#3b82f6",
    watermark: {
      text: "",
      href: "",
      position: "top-right",
      fontFamily: "Arial, sans-serif",
      fontSize: 16,
      color: "#7ef0ff",
      background: "#2a3340",
      bold: true,
    },
    centerPlay: true,
    ads: [],
    mode: "unified",
  };
}

const capitalised = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);

export function dockLabelText(skin: string, palette: string): string {
  return `${capitalised(skin)} · ${capitalised(palette)}`;
}

function renewDockLabel(settings: BuilderSettings): void {
  const label = document.getElementById("preview-style");
  if (label) label.textContent = dockLabelText(settings.skin, settings.palette);
}

function statusOfPreview(): HTMLElement | null {
  return previewRoot()?.querySelector<HTMLElement>(".tovi-status") ?? null;
}

function isShown(el: HTMLElement): boolean {
  return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
}

export function refreshPreview(): void {
  const root = previewRoot();
  const playlistOpen = page.preview !== null && root !== null && !root.classList.contains("is-list-hidden");
  page.preview?.destroy();
  page.preview = null;
  const settings = builderSettings();
  const hasMedia = page.media.length > 0;
  const player = VoruReduvi.create({
    ...settings,
    container: "#preview",
    autoplay: hasMedia || settings.autoplay,
    startIndex: hasMedia ? page.currentIndex : 0,
    config: { version: "1.0", playlist: page.media.map((entry) => entry.item) },
    playlistOpen,
  });
  page.preview = player;
  renewDockLabel(settings);
  for (const event of ["play", "pause", "ended"] as const) player.on(event, clearStatusIfIdle);
  player.on("error", () => {
    const status = statusOfPreview();
    if (!previewIsPlaying()) clearStatusIfIdle();
    else if (status && isShown(status)) showStatus(status.textContent ?? "");
  });
  clearStatusIfIdle();
}
