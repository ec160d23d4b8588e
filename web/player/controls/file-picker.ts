// The hidden file input: picked files become playlist items. SWF bytes go
// into the item; other media play from a blob: address the player owns.
import type { ControlContext } from "../state";
import type { PlaylistItem } from "../types";
import { el } from "../dom";
import { itemFromFile } from "../media-types";

const ACCEPT = ".swf,.flv,.f4v,.mp4,.webm,.mov,.m4v,.m3u8,application/x-shockwave-flash,video/x-flv,video/mp4,video/webm,application/vnd.apple.mpegurl";

export class FilePicker {
  readonly input: HTMLInputElement;
  private readonly context: ControlContext;

  constructor(context: ControlContext) {
    this.context = context;
    this.input = el("input");
    this.input.type = "file";
    this.input.multiple = true;
    this.input.accept = ACCEPT;
    this.input.hidden = true;
    this.input.tabIndex = -1;
    this.input.addEventListener("change", () => void this.take());
    context.root.appendChild(this.input);
  }

  open(): void {
    this.input.click();
  }

  private async take(): Promise<void> {
    const files = [...(this.input.files ?? [])];
    // Reset so that picking the same file again still fires a change.
    this.input.value = "";
    const items: PlaylistItem[] = [];
    for (const file of files) items.push(await this.itemOf(file));
    this.context.requests.enqueue(items);
  }

  private async itemOf(file: File): Promise<PlaylistItem> {
    const item = itemFromFile(file.name, file.name);
    if (item.type === "swf") {
      item.data = new Uint8Array(await file.arrayBuffer());
      return item;
    }
    item.url = URL.createObjectURL(file);
    this.context.requests.trackBlobUrl(item.url);
    return item;
  }
}
