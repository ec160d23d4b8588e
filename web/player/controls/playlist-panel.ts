// The playlist panel beside the stage: a head with its tools and one row per
// item. Titles and addresses are shown as text only.
import type { ControlContext } from "../state";
import type { PlaylistItem } from "../types";
import { el, makeIconButton, safeLinkUrl, setShown } from "../dom";
import { playerIcons } from "../icons";
import { filledText, textOf } from "../messages";

export class PlaylistPanel {
  readonly element: HTMLElement;
  readonly tools: HTMLDivElement;
  readonly list: HTMLOListElement;
  private readonly fileButton: HTMLButtonElement;
  private readonly urlButton: HTMLButtonElement;
  private readonly context: ControlContext;

  constructor(context: ControlContext) {
    this.context = context;
    const { requests, language } = context;
    this.element = el("aside", "tovi-playlist");
    this.element.setAttribute("aria-label", textOf("playlist", language));
    const head = el("div", "tovi-playlist-head");
    this.tools = el("div", "tovi-playlist-tools tovi-pop");
    this.fileButton = makeIconButton(textOf("file", language), "folder", () => requests.openFilePicker(), "tovi-mini");
    this.urlButton = makeIconButton(textOf("url", language), "link", () => requests.openAddressDialog(), "tovi-mini");
    const hide = makeIconButton(textOf("hidePlaylist", language), "collapse", () => requests.setListOpen(false), "tovi-mini");
    this.tools.append(this.fileButton, this.urlButton, hide);
    head.append(el("span", "tovi-playlist-title", textOf("playlist", language)), this.tools);
    this.list = el("ol", "tovi-items");
    this.element.append(head, this.list);
    this.element.addEventListener("click", (event) => event.stopPropagation());
    context.root.appendChild(this.element);
  }

  applyVisibility(): void {
    const { settings } = this.context.state;
    setShown(this.fileButton, settings.showFile === true);
    setShown(this.urlButton, settings.showUrl === true);
  }

  render(): void {
    this.list.replaceChildren(...this.context.state.items.map((item, i) => this.row(item, i)));
  }

  private row(item: PlaylistItem, position: number): HTMLLIElement {
    const li = el("li");
    // A labelled group: its title is the play button, beside its own link and
    // remove button (buttons cannot hold each other). A press anywhere on the
    // row plays it too.
    const row = el("div", "tovi-row");
    row.setAttribute("role", "group");
    const { language } = this.context;
    const number = String(position + 1);
    const name = String(item.title || item.url || "");
    row.setAttribute("aria-label", filledText("itemGroup", language, number));
    if (position === this.context.state.index) {
      row.classList.add("is-current");
      row.setAttribute("aria-current", "true");
    }
    row.append(el("span", "tovi-index", String(position + 1)), this.thumb(item), this.title(item, filledText("playItem", language, number, name)));
    const remove = makeIconButton(filledText("removeItem", language, number, name), "close", () => this.context.requests.removeItem(position), "tovi-mini tovi-remove");
    row.appendChild(remove);
    row.addEventListener("click", () => this.context.requests.openAt(position));
    li.appendChild(row);
    return li;
  }

  private thumb(item: PlaylistItem): HTMLElement {
    const box = el("span", "tovi-thumb");
    if (item.thumbnail) {
      const picture = el("img");
      picture.src = String(item.thumbnail);
      picture.alt = "";
      picture.loading = "lazy";
      box.appendChild(picture);
    } else {
      box.classList.add("is-empty");
      box.innerHTML = playerIcons.play;
    }
    return box;
  }

  private title(item: PlaylistItem, playLabel: string): HTMLElement {
    const title = el("span", "tovi-title");
    const play = el("button", "tovi-title-text", String(item.title || item.url || ""));
    play.type = "button";
    play.setAttribute("aria-label", playLabel);
    title.appendChild(play);
    const link = safeLinkUrl(item.clickUrl);
    if (link) {
      const anchor = el("a", "tovi-link", textOf("link", this.context.language));
      anchor.href = link;
      anchor.target = "_blank";
      anchor.rel = "noopener noreferrer";
      anchor.addEventListener("click", (event) => event.stopPropagation());
      title.appendChild(anchor);
    }
    return title;
  }
}
