// The live preview in the dock: one player, destroyed before the next is made.
import { VoruReduvi, type PlayerSettings } from "@vantreo/player";
import { readSettings } from "./settings";
import { page } from "./state";
import { clearStatusIfIdle, previewRoot, showStatus } from "./status";

// The player settings the preview and the package share: every one but
// repeatOne, read from the Layout and Advance pages.
export type BuilderSettings = Omit<PlayerSettings, "repeatOne">;

const capitalised = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);

export function dockLabelText(skin: string, palette: string): string {
  return `${capitalised(skin)} · ${capitalised(palette)}`;
}

export function renewDockLabel(settings: Pick<BuilderSettings, "skin" | "palette"> = readSettings()): void {
  const label = document.getElementById("preview-style");
  if (label) label.textContent = dockLabelText(settings.skin, settings.palette);
}

function statusOfPreview(): HTMLElement | null {
  return previewRoot()?.querySelector<HTMLElement>(".tovi-status-text") ?? null;
}

export function refreshPreview(): void {
  const root = previewRoot();
  const playlistOpen = page.preview !== null && root !== null && !root.classList.contains("is-list-hidden");
  page.preview?.destroy();
  page.preview = null;
  const settings = readSettings();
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
  // A preview that fails says so in the builder's status line too, playing or
  // not: a broken file or a dead stream would otherwise go unremarked.
  // The text is the one the preview shows, in the page's language.
  player.on("error", (error) => {
    const text = statusOfPreview()?.textContent || (error instanceof Error ? error.message : "");
    if (text) showStatus(text);
  });
  clearStatusIfIdle();
}
