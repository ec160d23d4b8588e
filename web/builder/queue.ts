// The media queue: files from the chooser (converted or probed as they
// come), live addresses, and its drawing with the per-entry fields.
import { isDirectMedia, itemFromUrl, playerErrorText } from "@vantreo/player";
import { probeFlv } from "@vantreo/flv-probe";
import { convertToMp4 } from "@vantreo/local-open";
import { convertedName, judgeStreamAddress, needsConversion, probeHeadBytes } from "../shell/media-entry";
import { byId, setStatus, state, t, type QueueEntry } from "./state";

const canPlayType = (mime: string) => document.createElement("video").canPlayType(mime);

export function showChosenNames(): void {
  const label = byId("file-name");
  if (label) label.textContent = state.chosenNames.length ? state.chosenNames.join(", ") : t("noFile");
}

async function entryForFile(file: File): Promise<QueueEntry> {
  const url = URL.createObjectURL(file);
  const item = itemFromUrl(url, file.name);
  if (item.type === "swf") item.data = new Uint8Array(await file.arrayBuffer());
  let note = t("waiting");
  if (needsConversion(file.name, item.type, isDirectMedia, canPlayType)) {
    setStatus(t("converting", file.name));
    try {
      const mp4 = await convertToMp4(file, file.name, setStatus);
      URL.revokeObjectURL(url);
      // Stored in the package as the desktop build stores it.
      return {
        item: { title: file.name, type: "video", url: URL.createObjectURL(mp4), playback: "html5" },
        payload: mp4, payloadName: convertedName(file.name), note: t("converted"),
      };
    } catch (failure) {
      note = failure instanceof Error ? playerErrorText(failure) : t("convertFail");
    }
  }
  if (item.type === "flv" || item.type === "f4v") {
    const head = new Uint8Array(await file.slice(0, probeHeadBytes).arrayBuffer());
    note = (await probeFlv(head)).canPreview ? t("shellOk") : t("waiting");
  }
  return { item, file, payload: file, payloadName: file.name, note };
}

export async function addFiles(files: readonly File[], refresh: () => void): Promise<void> {
  state.chosenNames = files.map((file) => file.name);
  showChosenNames();
  for (const file of files) state.queue.push(await entryForFile(file));
  state.current = Math.max(0, state.queue.length - 1);
  drawQueue(refresh);
  refresh();
}

export function addLive(refresh: () => void): void {
  const verdict = judgeStreamAddress(byId<HTMLInputElement>("live-url")?.value ?? "");
  if (verdict.kind === "rtmp") {
    setStatus(t("rtmp"));
    return;
  }
  if (verdict.kind === "empty") return;
  state.queue.push({ item: { title: "Live", type: "hls", url: verdict.url }, note: "HLS" });
  state.current = state.queue.length - 1;
  drawQueue(refresh);
  refresh();
}

function field(value: string, placeholderKey: string | null, change: (value: string) => void): HTMLInputElement {
  const el = document.createElement("input");
  el.type = "text";
  el.className = "queue-field";
  el.value = value;
  if (placeholderKey) {
    el.placeholder = t(placeholderKey);
    el.dataset.i18nPlaceholder = placeholderKey;
  }
  el.addEventListener("input", () => change(el.value));
  return el;
}

export function drawQueue(refresh: () => void): void {
  const list = byId("queue");
  if (!list) return;
  list.replaceChildren(...state.queue.map((entry, index) => {
    const row = document.createElement("li");
    row.className = index === state.current ? "queue-item is-current" : "queue-item";
    const note = document.createElement("span");
    note.className = "queue-note";
    note.textContent = entry.note;
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "queue-remove";
    remove.textContent = t("remove");
    remove.dataset.i18n = "remove";
    remove.addEventListener("click", (event) => {
      event.stopPropagation();
      state.queue.splice(index, 1);
      if (state.current >= state.queue.length) state.current = Math.max(0, state.queue.length - 1);
      drawQueue(refresh);
      refresh();
    });
    row.append(
      field(entry.item.title ?? "", null, (value) => { entry.item.title = value; }),
      field(entry.item.thumbnail ?? "", "poster", (value) => { entry.item.thumbnail = value; }),
      field(entry.item.clickUrl ?? "", "click", (value) => { entry.item.clickUrl = value; }),
      note, remove,
    );
    row.addEventListener("click", (event) => {
      if (event.target instanceof HTMLInputElement) return;
      state.current = index;
      drawQueue(refresh);
      refresh();
    });
    return row;
  }));
}

