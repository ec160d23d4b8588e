// The workspace's two panes: the configuration area and the preview dock,
// with the splitter between them.
import { readStored, storageKeys, writeStored } from "./state";

export const paneLimits = {
  listMin: 400,
  listMax: 700,
  listDefault: 540,
  previewMin: 300,
  previewMax: 520,
  splitter: 6,
  // Below this the window is not really laid out yet (a hidden window reports 0).
  workspaceMin: 200,
} as const;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export interface PaneWidths {
  list: number;
  preview: number;
}

// null when the workspace is too narrow to lay out; the caller keeps the widths.
export function paneWidths(workspace: number, requested: number): PaneWidths | null {
  const l = paneLimits;
  if (workspace < l.workspaceMin) return null;
  const available = Math.max(0, workspace - l.splitter);
  let list = clamp(requested, l.listMin, l.listMax);
  let preview = Math.min(available - list, l.previewMax);
  if (preview < l.previewMin) {
    list = clamp(available - l.previewMin, l.listMin, l.listMax);
    preview = Math.min(Math.max(0, available - list), l.previewMax);
  }
  return { list: Math.round(list), preview: Math.round(preview) };
}

function storedWidth(): number | null {
  const raw = readStored(storageKeys.listWidth);
  if (raw === null || raw.trim() === "") return null;
  const value = Number(raw);
  return Number.isFinite(value) && value > 0 ? value : null;
}

export function layoutPanes(requested?: number): number {
  const width = requested ?? storedWidth() ?? paneLimits.listDefault;
  const workspace = document.getElementById("workspace");
  const widths = workspace ? paneWidths(workspace.clientWidth, width) : null;
  if (!workspace || !widths) return Math.round(width);
  workspace.style.setProperty("--list-width", `${widths.list}px`);
  workspace.style.setProperty("--preview-width", `${widths.preview}px`);
  return widths.list;
}

export function wireSplitter(splitter: HTMLElement, configArea: HTMLElement): void {
  splitter.addEventListener("pointerdown", (down) => {
    if (down.button !== 0) return;
    down.preventDefault();
    splitter.setPointerCapture(down.pointerId);
    splitter.classList.add("is-dragging");
    const startWidth = configArea.getBoundingClientRect().width;
    const startX = down.clientX;
    const move = (ev: PointerEvent) => {
      const width = layoutPanes(startWidth + ev.clientX - startX);
      writeStored(storageKeys.listWidth, String(width));
    };
    const end = () => {
      if (splitter.hasPointerCapture(down.pointerId)) splitter.releasePointerCapture(down.pointerId);
      splitter.classList.remove("is-dragging");
      splitter.removeEventListener("pointermove", move);
      splitter.removeEventListener("pointerup", end);
      splitter.removeEventListener("pointercancel", end);
    };
    splitter.addEventListener("pointermove", move);
    splitter.addEventListener("pointerup", end);
    splitter.addEventListener("pointercancel", end);
  });
}
