// The Media page: the list of entries that becomes the playlist, how files and
// stream addresses join it, and how rows are selected and removed.
import { isDirectMediaFile, itemFromFile, playerErrorText } from "@vantreo/player";
import { probeFlv } from "@vantreo/flv-probe";
import { convertToMp4 } from "@vantreo/local-open";
import { type SkippedFile, onHostOpenedFiles, skippedFilesOf } from "./bridge";
import { readWholeFile } from "./file-bytes";
import { lookupText } from "./i18n";
import { type MediaEntry, convertedName, judgeStreamAddress, needsConversion, probeHeadBytes } from "./media-entry";
import { afterAdd, afterRemoval, afterRowClick, type ListPosition } from "./media-selection";
import { page } from "./state";
import { clearStatusIfIdle, showStatus } from "./status";
import { refreshPreview } from "./preview";
import { hideDialog } from "./dialogs";

function canPlayType(mime: string): string {
  return document.createElement("video").canPlayType(mime);
}

function setPosition(position: ListPosition): void {
  page.selection = new Set(position.selection);
  page.currentIndex = position.current;
}

export function refreshMediaList(): void {
  const body = document.getElementById("media-rows");
  if (!body) return;
  const rows = page.media.map((entry, index) => {
    const row = document.createElement("tr");
    row.classList.toggle("is-selected", page.selection.has(index));
    for (const text of [entry.payloadName ?? entry.item.title ?? "", entry.item.type ?? "", entry.note]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      cell.title = text;
      row.append(cell);
    }
    row.addEventListener("click", () => clickRow(index));
    return row;
  });
  body.replaceChildren(...rows);
  const empty = document.getElementById("empty-list");
  if (empty) empty.hidden = page.media.length > 0;
  if (!page.building) clearStatusIfIdle();
}

function listChanged(): void {
  refreshMediaList();
  refreshPreview();
}

function clickRow(index: number): void {
  setPosition(afterRowClick({ selection: page.selection, current: page.currentIndex }, index));
  listChanged();
}

export function removeSelected(): void {
  const { removeOrder, position } = afterRemoval(page.media.length, {
    selection: page.selection,
    current: page.currentIndex,
  });
  for (const index of removeOrder) page.media.splice(index, 1);
  setPosition(position);
  listChanged();
}

export function clearMedia(): void {
  page.media = [];
  setPosition({ selection: new Set(), current: 0 });
  listChanged();
}

async function convertedEntry(file: File): Promise<MediaEntry> {
  const mp4 = await convertToMp4(file, file.name, showStatus);
  return {
    item: { title: file.name, type: "video", url: URL.createObjectURL(mp4), playback: "html5" },
    payload: mp4,
    payloadName: convertedName(file.name),
    note: lookupText("note.converted"),
  };
}

// Resolves to the entry for one file; a file that cannot be read rejects.
// Only an SWF is read whole here (the preview plays it from its bytes); any
// other file is read when its bytes are needed.
async function entryForFile(file: File): Promise<MediaEntry> {
  const item = itemFromFile(URL.createObjectURL(file), file.name);
  if (item.type === "swf") {
    item.data = await readWholeFile(file, (percent) => showStatus(lookupText("files.reading", file.name, percent)));
  }
  let note = lookupText("note.waiting");
  if (needsConversion(file.name, item.type, isDirectMediaFile, canPlayType)) {
    showStatus(lookupText("note.converting", file.name));
    try {
      return await convertedEntry(file);
    } catch (failure) {
      note = failure instanceof Error ? playerErrorText(failure) : lookupText("note.convertFail");
    }
  }
  if (item.type === "flv" || item.type === "f4v") {
    const head = new Uint8Array(await file.slice(0, probeHeadBytes).arrayBuffer());
    if ((await probeFlv(head)).canPreview) note = lookupText("note.shellOk");
  }
  return { item, payload: file, payloadName: file.name, note };
}

function skippedText(file: SkippedFile): string {
  if (file.reason === "folder") return lookupText("files.folder", file.name);
  if (file.reason === "notFile") return lookupText("files.notFile", file.name);
  return lookupText("files.unreadable", file.name, file.error ?? "");
}

function failureText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : String(failure);
}

// Files are handled strictly in turn. A file that can't be read costs only
// itself: the others are added, and the status line names each one left out
// (with those the host already left out of a drop).
export async function addMediaFiles(files: readonly File[], skipped: readonly SkippedFile[] = []): Promise<void> {
  const leftOut = skipped.map(skippedText);
  let added = 0;
  for (const file of files) {
    try {
      page.media.push(await entryForFile(file));
      added += 1;
    } catch (failure) {
      leftOut.push(lookupText("files.unreadable", file.name, failureText(failure)));
    }
  }
  if (added > 0) {
    setPosition(afterAdd(page.media.length));
    listChanged();
  }
  if (leftOut.length > 0) showStatus(leftOut.join(" "));
}

export function addStreamUrl(): void {
  const input = document.getElementById("url-input") as HTMLInputElement | null;
  if (!input) return;
  const verdict = judgeStreamAddress(input.value);
  if (verdict.kind === "rtmp") {
    const message = document.getElementById("url-message");
    if (message) message.textContent = lookupText("url.rtmp");
    return;
  }
  if (verdict.kind === "empty") return;
  page.media.push({ item: { title: "Live", type: "hls", url: verdict.url }, note: "HLS" });
  setPosition(afterAdd(page.media.length));
  input.value = "";
  hideDialog("modal-url");
  listChanged();
}

export function wireMediaPage(): void {
  const input = document.getElementById("files") as HTMLInputElement;
  const openPicker = () => input.click();
  document.getElementById("btn-add")?.addEventListener("click", openPicker);
  document.getElementById("empty-list")?.addEventListener("click", openPicker);
  input.addEventListener("change", () => {
    const chosen = [...(input.files ?? [])];
    // Emptied at once so that choosing the same file again is reported again.
    input.value = "";
    if (chosen.length) void addMediaFiles(chosen);
  });
  document.getElementById("btn-remove")?.addEventListener("click", removeSelected);
  document.getElementById("btn-clear")?.addEventListener("click", clearMedia);
  document.getElementById("btn-add-url")?.addEventListener("click", addStreamUrl);
  // Enter in the address field adds it, as the dialog's Add button does.
  document.getElementById("url-input")?.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter" && !ev.isComposing) {
      ev.preventDefault();
      addStreamUrl();
    }
  });
  wireDropZone(document.getElementById("drop-zone") as HTMLElement);
  // Files the program is started with join the list as a drop would.
  onHostOpenedFiles((opened, skipped) => void addMediaFiles(opened, skipped));
}

function wireDropZone(zone: HTMLElement): void {
  const over = (ev: DragEvent) => {
    ev.preventDefault();
    zone.classList.add("drag-over");
  };
  zone.addEventListener("dragenter", over);
  zone.addEventListener("dragover", over);
  zone.addEventListener("dragleave", (ev) => {
    // Moving onto a child element is not leaving the zone.
    if (!(ev.relatedTarget instanceof Node && zone.contains(ev.relatedTarget))) {
      zone.classList.remove("drag-over");
    }
  });
  zone.addEventListener("drop", (ev) => {
    ev.preventDefault();
    zone.classList.remove("drag-over");
    const files = [...(ev.dataTransfer?.files ?? [])];
    const skipped = skippedFilesOf(ev.dataTransfer);
    if (files.length || skipped.length) void addMediaFiles(files, skipped);
  });
}
