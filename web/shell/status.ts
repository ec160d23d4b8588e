// The one-line status bar: one message at a time, kept until the next.
import { page } from "./state";

function statusLine(): HTMLElement | null {
  return document.getElementById("status-text");
}

export function showStatus(text: string): void {
  const line = statusLine();
  if (line) line.textContent = text;
}

export function previewRoot(): HTMLElement | null {
  return document.querySelector<HTMLElement>("#preview .tovi-player");
}

export function previewIsPlaying(): boolean {
  return previewRoot()?.classList.contains("is-playing") ?? false;
}

export function clearStatusIfIdle(): void {
  if (!previewIsPlaying() && !page.building) showStatus("");
}
