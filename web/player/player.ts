// The embeddable player: one instance per host element, playing a playlist
// through one current engine, with its own controls around the stage.
import type {
  PlayerEventName, PlayerEvents, PlayerOptions, PlayerSettings, PlaylistItem, Watermark,
} from "./types";
import { interfaceLanguage, messages, playerErrorText, shownText, type Language } from "./messages";
import { absoluteMediaUrl, itemFromUrl } from "./media-types";
import { clampIndex, clampVolume, initialSettings, loadPlayerConfig, mergeSettings, startPlaylist } from "./settings";
import { paletteName, skinName } from "./skins";
import { el } from "./dom";
import { paintBrand } from "./watermark";
import type { PlaybackEngine } from "./engines/engine";
import { makeEngine, prepareItem } from "./engines/routing";
import { flvShellAddress, runtimeFolder } from "./engines/runtime-paths";
import { syncEngineTransport } from "./engines/sync-transport";
import { CenterPlay } from "./controls/center-play";
import { Chrome } from "./controls/chrome";
import { PlaylistPanel } from "./controls/playlist-panel";
import { OpenDialog } from "./controls/open-dialog";
import { FilePicker } from "./controls/file-picker";
import { installDocumentHandlers } from "./controls/document-handlers";
import { forgetPlayer, installKeyboard } from "./controls/keyboard";
import { AdLayer } from "./ads/ad-layer";
import { StatusLine } from "./controls/status-line";
import type { ControlContext, PlayerRequests, PlayerState } from "./state";

const PANEL_WIDTH = 248;
const DEFAULT_WIDTH = 640;
const DEFAULT_HEIGHT = 360;
const TICK_MS = 250;
// The shell movie reports no end; within this much of the duration counts as ended.
const FLV_END_SLACK_SEC = 0.4;

type Handler<K extends PlayerEventName> = (payload: PlayerEvents[K]) => void;

export function resolveContainer(container: PlayerOptions["container"]): HTMLElement {
  if (typeof container === "string") {
    const found = document.querySelector(container);
    if (!(found instanceof HTMLElement)) throw new Error(messages.containerNotFound + container);
    return found;
  }
  return container;
}

export class VoruReduvi {
  static create(options: PlayerOptions): VoruReduvi {
    const host = resolveContainer(options.container);
    const player = new VoruReduvi(options, host);
    void player.bootstrap();
    return player;
  }

  readonly options: PlayerOptions;
  readonly state: PlayerState;
  readonly requests: PlayerRequests;
  readonly blobUrls = new Set<string>();
  readonly adLayer: AdLayer;

  readonly root: HTMLDivElement;
  readonly stage: HTMLDivElement;
  readonly status: HTMLDivElement;
  readonly statusLine: StatusLine;
  readonly language: Language | undefined;
  readonly centerPlay: CenterPlay;
  chrome: Chrome | null = null;
  panel: PlaylistPanel | null = null;
  dialog: OpenDialog | null = null;
  picker: FilePicker | null = null;

  private readonly listeners = new Map<PlayerEventName, Array<(payload: unknown) => void>>();
  private readonly cleanups: Array<() => void> = [];
  private clock: ReturnType<typeof setInterval> | null = null;
  private clockMark = 0;
  // Each open takes a number; only the newest may touch the player, so a
  // slow earlier open can never leave its engine on the stage.
  private openSeq = 0;
  private engineLoaded = false;
  private destroyed = false;

  constructor(options: PlayerOptions, host: HTMLElement) {
    this.options = options;
    this.language = interfaceLanguage(options.language, host);
    const settings = initialSettings(options);
    this.state = {
      settings, items: [], index: 0, engine: null, playing: false, muted: false, heldVolume: settings.volume,
      elapsed: 0, opening: false, pendingPlay: false, advancing: false, playlistEnded: false, repeatHold: false,
      listOpen: false,
    };
    this.requests = this.makeRequests();
    this.root = el("div");
    this.root.className = [
      "tovi-player", `skin-${skinName(this.state.settings.skin)}`, `palette-${paletteName(this.state.settings.palette)}`,
      `mode-${this.state.settings.mode}`, "is-list-hidden",
    ].join(" ");
    this.root.setAttribute("role", "region");
    this.root.setAttribute("aria-label", shownText(messages.playerRegion, this.language));
    this.layout();
    this.stage = el("div", "tovi-stage");
    this.root.appendChild(this.stage);
    this.adLayer = new AdLayer(this);
    this.statusLine = new StatusLine(this.language);
    this.status = this.statusLine.element;
    this.root.appendChild(this.status);
    this.centerPlay = new CenterPlay(this.controlContext());
    installKeyboard(this.controlContext());
    this.syncTransport();
    host.appendChild(this.root);
    this.listen(document, "visibilitychange", () => this.syncEngineTransport());
  }

  // The state's fields embedders inspect, under their long-standing names.
  get settings(): PlayerSettings { return this.state.settings; }
  get items(): PlaylistItem[] { return this.state.items; }
  set items(items: PlaylistItem[]) { this.state.items = items; }
  get index(): number { return this.state.index; }
  get engine(): PlaybackEngine | null { return this.state.engine; }
  set engine(engine: PlaybackEngine | null) { this.state.engine = engine; }
  get playing(): boolean { return this.state.playing; }
  set playing(playing: boolean) { this.state.playing = playing; }
  get muted(): boolean { return this.state.muted; }
  get playlistEnded(): boolean { return this.state.playlistEnded; }

  // ---- events -------------------------------------------------------------

  on<K extends PlayerEventName>(name: K, handler: Handler<K>): this {
    const list = this.listeners.get(name) ?? [];
    list.push(handler as (payload: unknown) => void);
    this.listeners.set(name, list);
    return this;
  }

  emit<K extends PlayerEventName>(name: K, payload?: PlayerEvents[K]): void {
    for (const handler of [...(this.listeners.get(name) ?? [])]) handler(payload);
  }

  listen(target: EventTarget, type: string, handler: EventListener, capture = false): void {
    target.addEventListener(type, handler, capture);
    this.cleanups.push(() => target.removeEventListener(type, handler, capture));
  }

  // ---- start-up -----------------------------------------------------------

  private async bootstrap(): Promise<void> {
    this.setLoading(true);
    this.showStatus(messages.loading);
    let config;
    try {
      config = await loadPlayerConfig(this.options);
    } catch (failure) {
      if (!this.destroyed) this.fail(failure);
      return;
    }
    if (this.destroyed) return;
    this.applySettings(mergeSettings(this.state.settings, config.settings, this.options));
    this.state.items = startPlaylist(config, this.options.source);
    this.state.listOpen = this.options.playlistOpen === true && this.state.settings.showPlaylist !== false && this.panel !== null;
    this.applyChrome();
    this.syncTransport();
    if (this.state.items.length === 0) {
      this.setLoading(false);
      this.clearStatus();
      this.renderPlaylist();
      this.emit("ready");
      return;
    }
    const start = this.state.items[clampIndex(this.options.startIndex ?? 0, this.state.items.length)];
    this.openItem(start).catch((failure) => this.fail(failure));
  }

  private applySettings(merged: PlayerSettings): void {
    this.state.settings = merged;
    this.state.heldVolume = merged.volume;
    this.root.classList.remove("mode-unified", "mode-native");
    this.root.classList.add(`mode-${merged.mode}`);
    // Without a control bar the player itself takes the focus for its keys.
    if (merged.mode === "native") this.root.tabIndex = 0;
    else this.root.removeAttribute("tabindex");
    if (merged.mode === "unified" && merged.controls !== false) this.mountControls();
    this.paintRepeat();
    this.applySkin();
    paintBrand(this.root, merged.watermark);
  }

  private mountControls(): void {
    const context = this.controlContext();
    this.chrome = new Chrome(context);
    this.picker = new FilePicker(context);
    this.dialog = new OpenDialog(context);
    this.panel = new PlaylistPanel(context);
    // With a bar, its play button is the one in the tab order.
    this.centerPlay.button.tabIndex = -1;
    installDocumentHandlers(context);
    this.armClock();
  }

  private controlContext(): ControlContext {
    return {
      root: this.root, state: this.state, requests: this.requests, language: this.language,
      listen: (...a) => this.listen(...a),
    };
  }

  // What the controls may ask for.
  private makeRequests(): PlayerRequests {
    return {
      play: () => this.play(),
      togglePlay: () => this.togglePlay(),
      userTogglePlay: () => { if (!this.adLayer.fillAdActive) this.togglePlay(); },
      next: () => this.next(),
      seek: (seconds) => this.seek(seconds),
      seekBy: (seconds) => this.seekWithin((engine) => engine.currentTime + seconds),
      seekToShare: (share) => this.seekWithin((engine, start, end) => start + share * (Number.isFinite(end) ? end - start : engine.duration)),
      goLive: () => this.goLive(),
      volumeBy: (delta) => void this.volume(clampVolume((this.state.muted ? 0 : this.state.heldVolume) + delta)),
      volume: (value) => void this.volume(value),
      mute: (flag) => this.mute(flag),
      toggleRepeatOne: () => this.toggleRepeatOne(),
      toggleRepeatList: () => this.toggleRepeatList(),
      setListOpen: (open) => this.setListOpen(open),
      setSkin: (name) => this.setSkin(name),
      fullscreen: () => this.fullscreen(),
      openAt: (position) => this.openAt(position),
      removeItem: (position) => this.removeItem(position),
      enqueue: (items) => this.enqueue(items),
      trackBlobUrl: (url) => this.trackBlobUrl(url),
      openFilePicker: () => this.picker?.open(),
      openAddressDialog: () => {
        this.chrome?.menu.hide();
        this.dialog?.open();
      },
      closeMenus: () => {
        this.chrome?.menu.hide();
        this.chrome?.setMoreOpen(false);
        this.dialog?.close();
      },
    };
  }

  // ---- opening ------------------------------------------------------------

  async openItem(item: PlaylistItem, replace = false): Promise<void> {
    if (!item || typeof item !== "object") throw new Error(messages.cannotOpen);
    const seq = ++this.openSeq;
    if (replace) {
      this.state.items = [item];
      this.state.index = 0;
    } else {
      let at = this.state.items.indexOf(item);
      if (at < 0) at = this.state.items.push(item) - 1;
      this.state.index = at;
    }
    this.state.playlistEnded = false;
    this.state.elapsed = 0;
    this.adLayer.reset();
    this.renderPlaylist();
    this.clearStatus();
    this.destroyEngine();
    this.state.opening = true;
    this.setLoading(true);
    this.showStatus(messages.loading);
    this.syncTransport();
    const current = () => seq === this.openSeq && !this.destroyed;
    try {
      const routed = await prepareItem(item, {
        onProbe: (result) => { if (current()) this.emit("probe", result); },
        onNeedsTranscode: (it, probe) => { if (current()) this.emit("needs-transcode", { item: it, probe }); },
      });
      if (!current()) return;
      const engine = this.makeEngineFor(routed);
      this.state.engine = engine;
      await engine.load({ ...routed, url: absoluteMediaUrl(routed.url) });
      if (!current()) return;
      this.engineLoaded = true;
      this.paintAspect(engine);
      engine.setVolume(this.state.muted ? 0 : this.state.heldVolume);
      if (this.state.muted) engine.setMuted(true);
      this.chrome?.updateSeekAvailability();
      this.paintRepeat();
      this.emit("ready");
      this.emit("item-change", routed);
    } catch (failure) {
      if (!current()) return;
      this.state.opening = false;
      this.state.pendingPlay = false;
      this.setLoading(false);
      this.clearStatus();
      throw failure;
    }
    this.state.opening = false;
    this.setLoading(false);
    this.clearStatus();
    if (this.state.settings.autoplay || this.state.advancing || this.state.pendingPlay) this.play();
    else {
      this.state.playing = false;
      this.syncTransport();
    }
  }

  private makeEngineFor(item: PlaylistItem): PlaybackEngine {
    let self: PlaybackEngine | null = null;
    const mine = () => self !== null && this.state.engine === self;
    const engine = makeEngine(item, {
      stage: this.stage,
      runtimeFolder: runtimeFolder(this.options.runtimePath),
      shellUrl: flvShellAddress(this.options.shellUrl),
      allowScriptAccess: this.options.engine?.allowScriptAccess === true,
      allowItemLoop: () => this.itemLoopEnabled(),
      handlers: {
        onEnded: () => { if (mine()) this.finishItem(); },
        onTime: () => { if (mine()) this.paintTime(); },
        onError: (failure) => { if (mine()) this.fail(failure); },
        onMeta: () => { if (mine()) this.paintTime(); },
        onPlayRefused: () => { if (mine()) this.playRefused(); },
      },
    });
    self = engine;
    return engine;
  }

  private destroyEngine(): void {
    const engine = this.state.engine;
    this.state.engine = null;
    this.engineLoaded = false;
    engine?.destroy();
  }

  // The error event carries the documented text; the status line shows it in
  // the interface language, with a retry once there is an item to try again.
  fail(failure: unknown): void {
    const error = new Error(playerErrorText(failure));
    this.statusLine.showFailure(error.message, this.state.items.length > 0 ? () => this.retry() : null);
    this.emit("error", error);
  }

  retry(): void {
    const item = this.state.items[this.state.index] ?? this.state.items[0];
    if (!item) return;
    this.state.pendingPlay = true;
    this.openItem(item).catch((failure) => this.fail(failure));
  }

  // ---- transport ----------------------------------------------------------

  play(): void {
    if (this.adLayer.fillAdActive) return;
    if (this.state.playlistEnded && this.state.items.length > 0) {
      this.state.playlistEnded = false;
      this.state.pendingPlay = true;
      this.openItem(this.state.items[0]).catch((failure) => this.fail(failure));
      return;
    }
    // After a failed open the current item is tried again.
    if (!this.state.opening && !this.engineLoaded && this.state.items.length > 0) {
      this.state.pendingPlay = true;
      this.openItem(this.state.items[this.state.index] ?? this.state.items[0]).catch((failure) => this.fail(failure));
      return;
    }
    if (this.state.opening || !this.state.engine) {
      this.state.pendingPlay = true;
      this.setLoading(true);
      this.showStatus(messages.loading);
      this.syncTransport();
      return;
    }
    this.state.pendingPlay = false;
    this.setLoading(false);
    this.clearStatus();
    this.state.engine.play();
    this.state.engine.setVolume(this.state.muted ? 0 : this.state.heldVolume);
    this.state.engine.setMuted(this.state.muted);
    this.state.playing = true;
    this.clockMark = performance.now();
    this.syncTransport();
    this.emit("play");
  }

  // The browser refused to start: under autoplay with sound, start muted and
  // offer to unmute (autoplayMuted, default on); else show the paused state
  // the player is really in.
  private playRefused(): void {
    const { engine, playing, muted, settings } = this.state;
    if (!playing) return;
    if (engine && settings.autoplay && this.options.autoplayMuted !== false && !muted) {
      this.state.muted = true;
      engine.setMuted(true);
      this.chrome?.paintAudio();
      engine.play();
      this.statusLine.showHint(messages.unmuteHint, () => this.mute(false));
      return;
    }
    this.state.playing = false;
    this.statusLine.clearNotice();
    this.syncTransport();
    this.emit("pause");
  }

  pause(): void {
    this.state.engine?.pause();
    this.state.playing = false;
    this.statusLine.clearNotice();
    this.syncTransport();
    this.emit("pause");
  }

  togglePlay(): void {
    if (this.state.playing) this.pause();
    else this.play();
  }

  stop(): void {
    this.state.engine?.stop();
    this.state.playing = false;
    this.state.elapsed = 0;
    this.statusLine.clearNotice();
    this.paintTime();
    this.syncTransport();
    this.emit("pause");
  }

  replay(): void {
    // Nothing is loaded to restart; claiming to play would leave a false state.
    if (!this.state.engine) return;
    this.adLayer.reset();
    this.state.engine.replay();
    this.state.playing = true;
    this.state.elapsed = 0;
    this.clockMark = performance.now();
    this.syncTransport();
    this.emit("play");
  }

  volume(value?: number): number {
    if (value === undefined || !Number.isFinite(Number(value))) return this.state.settings.volume;
    const v = clampVolume(value);
    this.state.settings.volume = v;
    this.state.heldVolume = v;
    this.state.muted = v === 0;
    if (!this.state.muted) this.statusLine.clearHint();
    this.chrome?.paintVolume(v);
    this.state.engine?.setMuted(this.state.muted);
    this.state.engine?.setVolume(v);
    this.chrome?.paintAudio();
    return v;
  }

  mute(flag = true): void {
    this.state.muted = Boolean(flag);
    if (!this.state.muted) this.statusLine.clearHint();
    this.state.engine?.setMuted(this.state.muted);
    if (!this.state.muted) this.state.engine?.setVolume(this.state.heldVolume);
    this.chrome?.paintAudio();
  }

  seek(seconds: number): void {
    if (this.state.engine?.canSeek) {
      this.state.engine.seek(seconds);
      this.paintTime();
      return;
    }
    this.emit("error", new Error(messages.seekUnavailable));
  }

  // start and end bound the seek: a live stream's window, else the item.
  private seekWithin(target: (engine: PlaybackEngine, start: number, end: number) => number): void {
    const engine = this.state.engine;
    if (!engine?.canSeek) return;
    const window = engine.live ? engine.liveWindow : null;
    if (engine.live && !window) return;
    const start = window ? window.start : 0;
    const end = window ? window.end : engine.duration > 0 ? engine.duration : Infinity;
    this.seek(Math.min(end, Math.max(start, target(engine, start, end))));
  }

  private goLive(): void {
    this.state.engine?.goLive?.();
    if (!this.state.playing) this.play();
    this.paintTime();
  }

  fullscreen(): void {
    const request = document.fullscreenElement === this.root
      ? document.exitFullscreen()
      : this.root.requestFullscreen?.();
    // Refused without a user gesture; the button simply stays as it is.
    request?.catch(() => undefined);
  }

  next(): void {
    if (this.state.items.length === 0) return;
    const after = this.state.index + 1;
    if (after < this.state.items.length) this.openItem(this.state.items[after]).catch((f) => this.fail(f));
    else if (this.state.settings.loop) this.openItem(this.state.items[0]).catch((f) => this.fail(f));
  }

  // Called by the engines when the content reaches its end.
  finishItem(): void {
    if (this.state.advancing || !this.state.playing) return;
    if (this.state.settings.repeatOne) {
      this.state.repeatHold = true;
      this.replay();
      return;
    }
    const isLast = this.state.index >= this.state.items.length - 1;
    if (this.state.items.length === 0 || (isLast && !this.state.settings.loop)) {
      this.state.playing = false;
      this.state.playlistEnded = true;
      this.clearStatus();
      this.syncTransport();
      this.emit("ended");
      return;
    }
    this.state.advancing = true;
    try {
      this.emit("ended");
    } catch (failure) {
      this.state.advancing = false;
      throw failure;
    }
    this.openItem(this.state.items[isLast ? 0 : this.state.index + 1])
      .catch((failure) => this.fail(failure))
      .finally(() => { this.state.advancing = false; });
  }

  itemLoopEnabled(): boolean {
    return this.state.settings.repeatOne === true || (this.state.settings.loop === true && this.state.items.length <= 1);
  }

  // ---- playlist -----------------------------------------------------------

  load(source: PlaylistItem | string): Promise<void> {
    const item = typeof source === "string" ? itemFromUrl(source) : source;
    return this.openItem(item, true);
  }

  append(item: PlaylistItem): Promise<void> {
    return this.openItem(item);
  }

  playlist(): PlaylistItem[] {
    return [...this.state.items];
  }

  openAt(position: number): void {
    const item = this.state.items[position];
    if (item) this.openItem(item).catch((failure) => this.fail(failure));
  }

  enqueue(items: PlaylistItem[]): void {
    if (items.length === 0) return;
    this.state.items.push(...items);
    this.openItem(items[0]).catch((failure) => this.fail(failure));
  }

  removeItem(position: number): void {
    if (!Number.isInteger(position) || position < 0 || position >= this.state.items.length) return;
    const [removed] = this.state.items.splice(position, 1);
    if (this.blobUrls.has(removed.url)) {
      URL.revokeObjectURL(removed.url);
      this.blobUrls.delete(removed.url);
    }
    if (this.state.items.length === 0) {
      this.openSeq++;
      this.state.opening = false;
      this.state.index = 0;
      this.destroyEngine();
      this.state.playing = false;
      this.state.elapsed = 0;
      this.setLoading(false);
      this.renderPlaylist();
      this.syncTransport();
      this.paintTime();
      this.clearStatus();
      return;
    }
    if (position === this.state.index) {
      this.openAt(Math.min(position, this.state.items.length - 1));
      return;
    }
    if (position < this.state.index) this.state.index -= 1;
    this.renderPlaylist();
  }

  toggleRepeatOne(): void {
    this.state.settings.repeatOne = !this.state.settings.repeatOne;
    if (this.state.settings.repeatOne) {
      this.state.settings.loop = false;
      this.paintRepeat();
      this.replay();
      return;
    }
    this.paintRepeat();
  }

  toggleRepeatList(): void {
    this.state.settings.loop = !this.state.settings.loop;
    if (this.state.settings.loop) this.state.settings.repeatOne = false;
    this.paintRepeat();
  }

  setListOpen(open: boolean): void {
    this.state.listOpen = open && this.state.settings.showPlaylist === true && this.panel !== null;
    this.applyList();
  }

  trackBlobUrl(url: string): void {
    this.blobUrls.add(url);
  }

  // ---- look ---------------------------------------------------------------

  setSkin(name: string): void {
    this.state.settings.skin = skinName(name);
    this.applySkin();
  }

  setPalette(name: string): void {
    this.state.settings.palette = paletteName(name);
    this.applyPalette();
  }

  setAccent(colour: string): void {
    this.state.settings.accent = typeof colour === "string" ? colour : "";
    this.paintAccent();
  }

  setWatermark(watermark?: Watermark | null): void {
    this.state.settings.watermark = watermark && typeof watermark === "object" ? watermark : {};
    paintBrand(this.root, this.state.settings.watermark);
  }

  private replaceClass(prefix: string, value: string): void {
    for (const name of [...this.root.classList]) if (name.startsWith(prefix)) this.root.classList.remove(name);
    this.root.classList.add(prefix + value);
  }

  applySkin(): void {
    this.state.settings.skin = skinName(this.state.settings.skin);
    this.replaceClass("skin-", this.state.settings.skin);
    this.applyPalette();
    this.chrome?.paintSkinButton();
    this.paintAccent();
  }

  applyPalette(): void {
    this.state.settings.palette = paletteName(this.state.settings.palette);
    this.replaceClass("palette-", this.state.settings.palette);
  }

  private paintAccent(): void {
    if (this.state.settings.accent) this.root.style.setProperty("--accent", this.state.settings.accent);
    else this.root.style.removeProperty("--accent");
  }

  layout(): void {
    const { width, height } = this.options;
    const fluid = width === undefined && height === undefined;
    this.root.classList.toggle("is-fluid", fluid);
    if (fluid) {
      this.root.style.width = "100%";
      this.root.style.height = "100%";
      return;
    }
    const panel = this.state.listOpen && this.state.settings.mode !== "native" ? PANEL_WIDTH : 0;
    this.root.style.width = `${(width ?? DEFAULT_WIDTH) + panel}px`;
    this.root.style.height = `${height ?? DEFAULT_HEIGHT}px`;
  }

  // A fluid player in a container without a height takes the item's shape.
  private paintAspect(engine: PlaybackEngine): void {
    const ratio = engine.aspectRatio;
    if (ratio && Number.isFinite(ratio) && ratio > 0) this.root.style.setProperty("--aspect", String(ratio));
    else this.root.style.removeProperty("--aspect");
  }

  applyChrome(): void {
    if (this.state.settings.showPlaylist !== true) this.state.listOpen = false;
    this.root.classList.toggle("is-autohide", this.state.settings.autoHide !== false);
    this.chrome?.applyVisibility();
    this.panel?.applyVisibility();
    this.applyList();
  }

  applyList(): void {
    this.root.classList.toggle("is-list-hidden", !this.state.listOpen);
    this.chrome?.paintListButton();
    this.layout();
  }

  paintRepeat(): void {
    this.chrome?.paintRepeat();
    const video = this.stage.querySelector("video");
    if (video) video.loop = this.itemLoopEnabled();
  }

  // The looping flag depends on the playlist's length, so it follows every edit.
  renderPlaylist(): void {
    this.panel?.render();
    this.chrome?.paintNext();
    this.paintRepeat();
  }

  setLoading(on: boolean): void {
    this.root.classList.toggle("is-loading", on);
  }

  syncTransport(): void {
    this.root.classList.toggle("is-playing", this.state.playing);
    this.root.classList.toggle("is-paused", !this.state.playing);
    this.root.classList.toggle("has-center-play", this.state.settings.centerPlay !== false);
    this.chrome?.paintPlayButton();
  }

  showStatus(text: string): void {
    this.statusLine.show(text);
  }

  clearStatus(): void {
    this.statusLine.clear();
  }

  // ---- time ---------------------------------------------------------------

  private armClock(): void {
    if (this.clock !== null) return;
    this.clockMark = performance.now();
    this.clock = setInterval(() => this.tick(), TICK_MS);
  }

  private tick(): void {
    const now = performance.now();
    const engine = this.state.engine;
    const reportsTime = engine !== null && (engine.duration > 0 || engine.currentTime > 0);
    if (this.state.playing && !reportsTime) this.state.elapsed += (now - this.clockMark) / 1000;
    this.clockMark = now;
    this.paintTime();
  }

  paintTime(): void {
    if (!this.chrome) return;
    const engine = this.state.engine;
    const d = engine ? engine.duration : 0;
    const c = engine ? engine.currentTime : 0;
    const t = d > 0 || c > 0 ? c : this.state.elapsed;
    this.chrome.paintTime(t, d, c);
    this.adLayer.sync(t);
    this.emit("time", { current: t, duration: d });
    if (c < 1) this.state.repeatHold = false;
    if (!this.state.repeatHold && this.state.playing && engine?.kind === "flv-shell" && d > 1 && c >= d - FLV_END_SLACK_SEC) {
      this.finishItem();
    }
  }

  syncEngineTransport(): void {
    syncEngineTransport(this);
  }

  // ---- teardown -----------------------------------------------------------

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.openSeq++;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    if (this.clock !== null) clearInterval(this.clock);
    this.clock = null;
    this.adLayer.reset();
    this.destroyEngine();
    for (const url of this.blobUrls) URL.revokeObjectURL(url);
    this.blobUrls.clear();
    forgetPlayer(this.root);
    this.root.remove();
    this.emit("destroy");
  }
}
