// The control bar: seek row above a bar of icon buttons, volume and time.
import type { ControlContext } from "../state";
import { el, makeIconButton, setIcon, setLabel, setShown } from "../dom";
import { formatTime } from "../format-time";
import { messages, shownText } from "../messages";
import { skinLabel } from "../skins";
import { makeSlider, paintFill } from "./slider";
import { SkinMenu } from "./skin-menu";

let moreMenus = 0;

export class Chrome {
  readonly element: HTMLDivElement;
  readonly seek: HTMLInputElement;
  readonly volume: HTMLInputElement;
  readonly playButton: HTMLButtonElement;
  readonly nextButton: HTMLButtonElement;
  readonly muteButton: HTMLButtonElement;
  readonly currentText: HTMLSpanElement;
  readonly durationText: HTMLSpanElement;
  readonly repeatOneButton: HTMLButtonElement;
  readonly repeatButton: HTMLButtonElement;
  readonly fileButton: HTMLButtonElement;
  readonly urlButton: HTMLButtonElement;
  readonly listButton: HTMLButtonElement;
  readonly skinHolder: HTMLDivElement;
  readonly skinButton: HTMLButtonElement;
  readonly fullButton: HTMLButtonElement;
  readonly menu: SkinMenu;
  // On a narrow bar the controls past the essential ones move behind this.
  readonly moreButton: HTMLButtonElement;
  private readonly context: ControlContext;
  // While the pointer holds the seek slider, its value is the user's.
  private seekHeld = false;

  constructor(context: ControlContext) {
    this.context = context;
    const { state, requests } = context;
    this.element = el("div", "tovi-chrome");
    const progress = el("div", "tovi-progress");
    this.seek = makeSlider("tovi-seek", 0, 0.1, "Seek");
    this.seek.addEventListener("input", () => {
      if (state.engine?.canSeek) requests.seek(Number(this.seek.value));
    });
    this.seek.addEventListener("click", (event) => event.stopPropagation());
    this.seek.addEventListener("pointerdown", () => { this.seekHeld = true; });
    context.listen(document, "pointerup", () => { this.seekHeld = false; });
    context.listen(document, "pointercancel", () => { this.seekHeld = false; });
    progress.appendChild(this.seek);

    this.playButton = makeIconButton("Play", "play", () => requests.togglePlay());
    this.nextButton = makeIconButton("Next", "next", () => requests.next());
    this.muteButton = makeIconButton("Mute", "volume", () => requests.mute(!state.muted));
    this.volume = makeSlider("tovi-volume", 1, 0.05, "Volume");
    this.volume.addEventListener("input", () => requests.volume(Number(this.volume.value)));
    const volumeGroup = el("div", "tovi-volume-group");
    volumeGroup.append(this.muteButton, this.volume);
    const time = el("div", "tovi-time");
    this.currentText = el("span", "tovi-current", "0:00");
    this.durationText = el("span", "tovi-duration");
    time.append(this.currentText, this.durationText);
    const left = el("div", "tovi-cluster");
    left.append(this.playButton, this.nextButton, volumeGroup, time);

    this.repeatOneButton = makeIconButton("Repeat one", "repeatOne", () => requests.toggleRepeatOne());
    this.repeatButton = makeIconButton("Repeat playlist", "repeat", () => requests.toggleRepeatList());
    this.fileButton = makeIconButton("File", "folder", () => requests.openFilePicker());
    this.urlButton = makeIconButton("URL", "link", () => requests.openAddressDialog());
    this.listButton = makeIconButton("Playlist", "list", () => {
      this.menu.closeAll();
      requests.setListOpen(!state.listOpen);
    });
    this.skinHolder = el("div", "tovi-pop");
    this.menu = new SkinMenu(context);
    this.skinButton = makeIconButton("Modern", "palette", () => this.menu.toggle(this.skinHolder));
    this.skinButton.setAttribute("aria-haspopup", "menu");
    this.skinButton.setAttribute("aria-expanded", "false");
    this.skinHolder.appendChild(this.skinButton);
    this.fullButton = makeIconButton("Full screen", "full", () => requests.fullscreen());
    const right = el("div", "tovi-cluster");
    right.append(this.repeatOneButton, this.repeatButton, this.fileButton, this.urlButton, this.listButton, this.skinHolder, this.fullButton);

    right.id = `tovi-more-${++moreMenus}`;
    this.moreButton = makeIconButton(shownText(messages.more, context.language), "more", () => this.setMoreOpen(!this.moreOpen));
    this.moreButton.classList.add("tovi-more");
    this.moreButton.setAttribute("aria-controls", right.id);
    this.moreButton.setAttribute("aria-expanded", "false");
    const spacer = el("div", "tovi-spacer");
    spacer.appendChild(this.moreButton);
    const bar = el("div", "tovi-bar");
    bar.append(left, spacer, right);
    this.element.append(progress, bar);
    // Keep pointer presses on the bar from reaching the picture's toggle.
    this.element.addEventListener("click", (event) => event.stopPropagation());
    context.root.appendChild(this.element);
    context.listen(document, "fullscreenchange", () => this.paintFullscreen());

    this.paintVolume(state.heldVolume);
    this.paintAudio();
    this.paintFullscreen();
    this.paintSkinButton();
    this.updateSeekAvailability();
    this.paintNext();
    this.paintTime(0, 0, 0);
  }

  get moreOpen(): boolean {
    return this.element.classList.contains("is-more-open");
  }

  setMoreOpen(open: boolean): void {
    this.element.classList.toggle("is-more-open", open);
    this.moreButton.setAttribute("aria-expanded", String(open));
  }

  applyVisibility(): void {
    const s = this.context.state.settings;
    setShown(this.repeatOneButton, s.showRepeatOne === true);
    setShown(this.repeatButton, s.showRepeatList === true);
    setShown(this.fileButton, s.showFile === true);
    setShown(this.urlButton, s.showUrl === true);
    setShown(this.listButton, s.showPlaylist === true);
    setShown(this.skinHolder, s.showSkin === true);
    if (s.showSkin !== true) this.menu.hide();
  }

  paintPlayButton(): void {
    const playing = this.context.state.playing;
    setIcon(this.playButton, playing ? "pause" : "play");
    setLabel(this.playButton, playing ? "Pause" : "Play");
  }

  paintNext(): void {
    setShown(this.nextButton, this.context.state.items.length >= 2);
  }

  paintAudio(): void {
    const { muted, heldVolume } = this.context.state;
    const silent = muted || heldVolume === 0;
    setIcon(this.muteButton, silent ? "muted" : "volume");
    setLabel(this.muteButton, muted ? "Unmute" : "Mute");
  }

  paintVolume(volume: number): void {
    this.volume.value = String(volume);
    paintFill(this.volume, volume);
  }

  paintFullscreen(): void {
    const full = document.fullscreenElement === this.context.root;
    setIcon(this.fullButton, full ? "exit" : "full");
    setLabel(this.fullButton, full ? "Exit full screen" : "Full screen");
  }

  paintRepeat(): void {
    this.repeatOneButton.setAttribute("aria-pressed", String(this.context.state.settings.repeatOne === true));
    this.repeatButton.setAttribute("aria-pressed", String(this.context.state.settings.loop === true));
  }

  paintListButton(): void {
    this.listButton.setAttribute("aria-pressed", String(this.context.state.listOpen));
  }

  paintSkinButton(): void {
    setLabel(this.skinButton, skinLabel(this.context.state.settings.skin));
    this.menu.markCurrent();
  }

  updateSeekAvailability(): void {
    const canSeek = this.context.state.engine?.canSeek === true;
    this.seek.disabled = !canSeek;
    this.seek.title = canSeek ? "Seek" : "";
  }

  paintTime(shown: number, duration: number, current: number): void {
    const live = this.context.state.engine?.live === true;
    this.context.root.classList.toggle("is-live", live);
    if (live) {
      this.currentText.textContent = shownText(messages.live, this.context.language);
      this.durationText.textContent = "";
      return;
    }
    this.seek.max = String(duration);
    if (!this.seekHeld) this.seek.value = String(duration > 0 ? current : 0);
    paintFill(this.seek, duration > 0 ? Math.min(1, shown / duration) : 0);
    this.currentText.textContent = formatTime(shown);
    this.durationText.textContent = duration > 0 ? ` / ${formatTime(duration)}` : "";
  }
}
