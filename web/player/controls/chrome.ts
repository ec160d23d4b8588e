// The control bar: seek row above a bar of icon buttons, volume and time.
import type { ControlContext } from "../state";
import type { LiveWindow } from "../engines/engine";
import { el, makeIconButton, setIcon, setLabel, setShown } from "../dom";
import { formatTime } from "../format-time";
import { textOf, type MessageKey } from "../messages";
import { skinLabel } from "../skins";
import { makeSlider, paintFill } from "./slider";
import { SkinMenu } from "./skin-menu";

let moreMenus = 0;

// Playback wanders around the live edge by about a segment; within this much
// of it the picture counts as live.
const LIVE_EDGE_SLACK_SEC = 2;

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
  // Shown for a live stream with a seekable window: back to the live edge.
  readonly goLiveButton: HTMLButtonElement;
  private readonly context: ControlContext;
  // While the pointer holds the seek slider, its value is the user's.
  private seekHeld = false;

  constructor(context: ControlContext) {
    this.context = context;
    const { state, requests, language } = context;
    const t = (key: MessageKey) => textOf(key, language);
    this.element = el("div", "tovi-chrome");
    const progress = el("div", "tovi-progress");
    this.seek = makeSlider("tovi-seek", 0, 0.1, t("seek"));
    this.seek.addEventListener("input", () => {
      if (state.engine?.canSeek) requests.seek(Number(this.seek.value));
    });
    this.seek.addEventListener("click", (event) => event.stopPropagation());
    this.seek.addEventListener("pointerdown", () => { this.seekHeld = true; });
    context.listen(document, "pointerup", () => { this.seekHeld = false; });
    context.listen(document, "pointercancel", () => { this.seekHeld = false; });
    progress.appendChild(this.seek);

    this.playButton = makeIconButton(t("play"), "play", () => requests.togglePlay());
    this.nextButton = makeIconButton(t("next"), "next", () => requests.next());
    this.muteButton = makeIconButton(t("mute"), "volume", () => requests.mute(!state.muted));
    this.volume = makeSlider("tovi-volume", 1, 0.05, t("volume"));
    this.volume.addEventListener("input", () => requests.volume(Number(this.volume.value)));
    const volumeGroup = el("div", "tovi-volume-group");
    volumeGroup.append(this.muteButton, this.volume);
    const time = el("div", "tovi-time");
    this.currentText = el("span", "tovi-current", "0:00");
    this.durationText = el("span", "tovi-duration");
    time.append(this.currentText, this.durationText);
    this.goLiveButton = el("button", "tovi-golive", t("goLive"));
    this.goLiveButton.type = "button";
    this.goLiveButton.hidden = true;
    this.goLiveButton.addEventListener("click", (event) => {
      event.stopPropagation();
      requests.goLive();
    });
    const left = el("div", "tovi-cluster");
    left.append(this.playButton, this.nextButton, volumeGroup, time);

    this.repeatOneButton = makeIconButton(t("repeatOne"), "repeatOne", () => requests.toggleRepeatOne());
    this.repeatButton = makeIconButton(t("repeatList"), "repeat", () => requests.toggleRepeatList());
    this.fileButton = makeIconButton(t("file"), "folder", () => requests.openFilePicker());
    this.urlButton = makeIconButton(t("url"), "link", () => requests.openAddressDialog());
    this.listButton = makeIconButton(t("playlist"), "list", () => {
      this.menu.closeAll();
      requests.setListOpen(!state.listOpen);
    });
    this.skinHolder = el("div", "tovi-pop");
    this.menu = new SkinMenu(context);
    this.skinButton = makeIconButton("Modern", "palette", () => this.menu.toggle(this.skinHolder));
    this.skinButton.setAttribute("aria-haspopup", "menu");
    this.skinButton.setAttribute("aria-expanded", "false");
    this.skinHolder.appendChild(this.skinButton);
    this.fullButton = makeIconButton(t("fullScreen"), "full", () => requests.fullscreen());
    const right = el("div", "tovi-cluster");
    right.append(this.repeatOneButton, this.repeatButton, this.fileButton, this.urlButton, this.listButton, this.skinHolder, this.fullButton);

    right.id = `tovi-more-${++moreMenus}`;
    this.moreButton = makeIconButton(t("more"), "more", () => this.setMoreOpen(!this.moreOpen));
    this.moreButton.classList.add("tovi-more");
    this.moreButton.setAttribute("aria-controls", right.id);
    this.moreButton.setAttribute("aria-expanded", "false");
    const spacer = el("div", "tovi-spacer");
    spacer.append(this.goLiveButton, this.moreButton);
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

  private text(key: MessageKey): string {
    return textOf(key, this.context.language);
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
    setLabel(this.playButton, this.text(playing ? "pause" : "play"));
  }

  paintNext(): void {
    setShown(this.nextButton, this.context.state.items.length >= 2);
  }

  paintAudio(): void {
    const { muted, heldVolume } = this.context.state;
    const silent = muted || heldVolume === 0;
    setIcon(this.muteButton, silent ? "muted" : "volume");
    setLabel(this.muteButton, this.text(muted ? "unmute" : "mute"));
  }

  paintVolume(volume: number): void {
    this.volume.value = String(volume);
    paintFill(this.volume, volume);
  }

  paintFullscreen(): void {
    const full = document.fullscreenElement === this.context.root;
    setIcon(this.fullButton, full ? "exit" : "full");
    setLabel(this.fullButton, this.text(full ? "exitFullScreen" : "fullScreen"));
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
    this.seek.title = canSeek ? this.text("seek") : "";
  }

  paintTime(shown: number, duration: number, current: number): void {
    const engine = this.context.state.engine;
    const live = engine?.live === true;
    const window = live ? engine?.liveWindow ?? null : null;
    this.context.root.classList.toggle("is-live", live && !window);
    setShown(this.goLiveButton, window !== null);
    if (window) {
      this.paintLiveWindow(window, current);
      return;
    }
    if (live) {
      this.currentText.textContent = this.text("live");
      this.durationText.textContent = "";
      return;
    }
    this.seek.min = "0";
    this.seek.max = String(duration);
    if (!this.seekHeld) this.seek.value = String(duration > 0 ? current : 0);
    paintFill(this.seek, duration > 0 ? Math.min(1, shown / duration) : 0);
    this.currentText.textContent = formatTime(shown);
    this.durationText.textContent = duration > 0 ? ` / ${formatTime(duration)}` : "";
  }

  // The seek bar spans the window; the time says how far behind the edge
  // the picture is, or "Live" at the edge.
  private paintLiveWindow(window: LiveWindow, current: number): void {
    const span = window.end - window.start;
    this.seek.min = String(window.start);
    this.seek.max = String(window.end);
    if (!this.seekHeld) this.seek.value = String(current);
    paintFill(this.seek, span > 0 ? (current - window.start) / span : 1);
    const behind = window.edge - current;
    const atEdge = behind < LIVE_EDGE_SLACK_SEC;
    this.goLiveButton.classList.toggle("is-at-edge", atEdge);
    this.currentText.textContent = atEdge ? this.text("live") : `-${formatTime(behind)}`;
    this.durationText.textContent = "";
  }
}
