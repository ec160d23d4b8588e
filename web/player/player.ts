// The embeddable player: one instance per host element, playing a playlist
// through one current engine, with its own controls around the stage.
import type {
  PlayerEventName, PlayerEvents, PlayerOptions, PlayerSettings, PlaylistItem, Watermark,
} from "./types";
import { messages, playerErrorText } from "./messages";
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
import { AdLayer } from "./ads/ad-layer";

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
  settings: PlayerSettings;
  items: PlaylistItem[] = [];
  index = 0;
  engine: PlaybackEngine | null = null;
  playing = false;
  muted = false;
  heldVolume: number;
  elapsed = 0;
  opening = false;
  pendingPlay = false;
  advancing = false;
  playlistEnded = false;
  repeatHold = false;
  listOpen = false;
  readonly blobUrls = new Set<string>();
  readonly adLayer: AdLayer;

  readonly root: HTMLDivElement;
  readonly stage: HTMLDivElement;
  readonly status: HTMLDivElement;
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
    this.settings = initialSettings(options);
    this.heldVolume = this.settings.volume;
    this.root = el("div");
    this.root.className = [
      "tovi-player", `skin-${skinName(this.settings.skin)}`, `palette-${paletteName(this.settings.palette)}`,
      `mode-${this.settings.mode}`, "is-list-hidden",
    ].join(" ");
    this.layout();
    this.stage = el("div", "tovi-stage");
    this.root.appendChild(this.stage);
    this.adLayer = new AdLayer(this);
    this.status = el("div", "tovi-status");
    this.status.hidden = true;
    this.status.setAttribute("role", "status");
    this.root.appendChild(this.status);
    this.centerPlay = new CenterPlay(this);
    this.syncTransport();
    host.appendChild(this.root);
    this.listen(document, "visibilitychange", () => this.syncEngineTransport());
  }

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
    this.applySettings(mergeSettings(this.settings, config.settings, this.options));
    this.items = startPlaylist(config, this.options.source);
    this.listOpen = this.options.playlistOpen === true && this.settings.showPlaylist !== false && this.panel !== null;
    this.applyChrome();
    this.syncTransport();
    if (this.items.length === 0) {
      this.setLoading(false);
      this.clearStatus();
      this.renderPlaylist();
      this.emit("ready");
      return;
    }
    const start = this.items[clampIndex(this.options.startIndex ?? 0, this.items.length)];
    this.openItem(start).catch((failure) => this.fail(failure));
  }

  private applySettings(merged: PlayerSettings): void {
    this.settings = merged;
    this.heldVolume = merged.volume;
    this.root.classList.remove("mode-unified", "mode-native");
    this.root.classList.add(`mode-${merged.mode}`);
    if (merged.mode === "unified" && merged.controls !== false) this.mountControls();
    this.paintRepeat();
    this.applySkin();
    paintBrand(this.root, merged.watermark);
  }

  private mountControls(): void {
    this.chrome = new Chrome(this);
    this.picker = new FilePicker(this);
    this.dialog = new OpenDialog(this);
    this.panel = new PlaylistPanel(this);
    installDocumentHandlers(this);
    this.armClock();
  }

  // ---- opening ------------------------------------------------------------

  async openItem(item: PlaylistItem, replace = false): Promise<void> {
    if (!item || typeof item !== "object") throw new Error(messages.cannotOpen);
    const seq = ++this.openSeq;
    if (replace) {
      this.items = [item];
      this.index = 0;
    } else {
      let at = this.items.indexOf(item);
      if (at < 0) at = this.items.push(item) - 1;
      this.index = at;
    }
    this.playlistEnded = false;
    this.elapsed = 0;
    this.adLayer.reset();
    this.renderPlaylist();
    this.clearStatus();
    this.destroyEngine();
    this.opening = true;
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
      this.engine = engine;
      await engine.load({ ...routed, url: absoluteMediaUrl(routed.url) });
      if (!current()) return;
      this.engineLoaded = true;
      engine.setVolume(this.muted ? 0 : this.heldVolume);
      if (this.muted) engine.setMuted(true);
      this.chrome?.updateSeekAvailability();
      this.paintRepeat();
      this.emit("ready");
      this.emit("item-change", routed);
    } catch (failure) {
      if (!current()) return;
      this.opening = false;
      this.pendingPlay = false;
      this.setLoading(false);
      this.clearStatus();
      throw failure;
    }
    this.opening = false;
    this.setLoading(false);
    this.clearStatus();
    if (this.settings.autoplay || this.advancing || this.pendingPlay) this.play();
    else {
      this.playing = false;
      this.syncTransport();
    }
  }

  private makeEngineFor(item: PlaylistItem): PlaybackEngine {
    let self: PlaybackEngine | null = null;
    const mine = () => self !== null && this.engine === self;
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
      },
    });
    self = engine;
    return engine;
  }

  private destroyEngine(): void {
    const engine = this.engine;
    this.engine = null;
    this.engineLoaded = false;
    engine?.destroy();
  }

  fail(failure: unknown): void {
    const error = new Error(playerErrorText(failure));
    this.showStatus(error.message);
    this.emit("error", error);
  }

  // ---- transport ----------------------------------------------------------

  play(): void {
    if (this.adLayer.fillAdActive) return;
    if (this.playlistEnded && this.items.length > 0) {
      this.playlistEnded = false;
      this.pendingPlay = true;
      this.openItem(this.items[0]).catch((failure) => this.fail(failure));
      return;
    }
    // After a failed open the current item is tried again.
    if (!this.opening && !this.engineLoaded && this.items.length > 0) {
      this.pendingPlay = true;
      this.openItem(this.items[this.index] ?? this.items[0]).catch((failure) => this.fail(failure));
      return;
    }
    if (this.opening || !this.engine) {
      this.pendingPlay = true;
      this.setLoading(true);
      this.showStatus(messages.loading);
      this.syncTransport();
      return;
    }
    this.pendingPlay = false;
    this.setLoading(false);
    this.clearStatus();
    this.engine.play();
    this.engine.setVolume(this.muted ? 0 : this.heldVolume);
    this.engine.setMuted(this.muted);
    this.playing = true;
    this.clockMark = performance.now();
    this.syncTransport();
    this.emit("play");
  }

  pause(): void {
    this.engine?.pause();
    this.playing = false;
    this.clearStatus();
    this.syncTransport();
    this.emit("pause");
  }

  togglePlay(): void {
    if (this.playing) this.pause();
    else this.play();
  }

  stop(): void {
    this.engine?.stop();
    this.playing = false;
    this.elapsed = 0;
    this.clearStatus();
    this.paintTime();
    this.syncTransport();
    this.emit("pause");
  }

  replay(): void {
    // Nothing is loaded to restart; claiming to play would leave a false state.
    if (!this.engine) return;
    this.adLayer.reset();
    this.engine.replay();
    this.playing = true;
    this.elapsed = 0;
    this.clockMark = performance.now();
    this.syncTransport();
    this.emit("play");
  }

  volume(value?: number): number {
    if (value === undefined || !Number.isFinite(Number(value))) return this.settings.volume;
    const v = clampVolume(value);
    this.settings.volume = v;
    this.heldVolume = v;
    this.muted = v === 0;
    this.chrome?.paintVolume(v);
    this.engine?.setMuted(this.muted);
    this.engine?.setVolume(v);
    this.chrome?.paintAudio();
    return v;
  }

  mute(flag = true): void {
    this.muted = Boolean(flag);
    this.engine?.setMuted(this.muted);
    if (!this.muted) this.engine?.setVolume(this.heldVolume);
    this.chrome?.paintAudio();
  }

  seek(seconds: number): void {
    if (this.engine?.canSeek) {
      this.engine.seek(seconds);
      this.paintTime();
      return;
    }
    this.emit("error", new Error(messages.seekUnavailable));
  }

  fullscreen(): void {
    const request = document.fullscreenElement === this.root
      ? document.exitFullscreen()
      : this.root.requestFullscreen?.();
    // Refused without a user gesture; the button simply stays as it is.
    request?.catch(() => undefined);
  }

  next(): void {
    if (this.items.length === 0) return;
    const after = this.index + 1;
    if (after < this.items.length) this.openItem(this.items[after]).catch((f) => this.fail(f));
    else if (this.settings.loop) this.openItem(this.items[0]).catch((f) => this.fail(f));
  }

  // Called by the engines when the content reaches its end.
  finishItem(): void {
    if (this.advancing || !this.playing) return;
    if (this.settings.repeatOne) {
      this.repeatHold = true;
      this.replay();
      return;
    }
    const isLast = this.index >= this.items.length - 1;
    if (this.items.length === 0 || (isLast && !this.settings.loop)) {
      this.playing = false;
      this.playlistEnded = true;
      this.clearStatus();
      this.syncTransport();
      this.emit("ended");
      return;
    }
    this.advancing = true;
    try {
      this.emit("ended");
    } catch (failure) {
      this.advancing = false;
      throw failure;
    }
    this.openItem(this.items[isLast ? 0 : this.index + 1])
      .catch((failure) => this.fail(failure))
      .finally(() => { this.advancing = false; });
  }

  itemLoopEnabled(): boolean {
    return this.settings.repeatOne === true || (this.settings.loop === true && this.items.length <= 1);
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
    return [...this.items];
  }

  openAt(position: number): void {
    const item = this.items[position];
    if (item) this.openItem(item).catch((failure) => this.fail(failure));
  }

  enqueue(items: PlaylistItem[]): void {
    if (items.length === 0) return;
    this.items.push(...items);
    this.openItem(items[0]).catch((failure) => this.fail(failure));
  }

  removeItem(position: number): void {
    if (!Number.isInteger(position) || position < 0 || position >= this.items.length) return;
    const [removed] = this.items.splice(position, 1);
    if (this.blobUrls.has(removed.url)) {
      URL.revokeObjectURL(removed.url);
      this.blobUrls.delete(removed.url);
    }
    if (this.items.length === 0) {
      this.openSeq++;
      this.opening = false;
      this.index = 0;
      this.destroyEngine();
      this.playing = false;
      this.elapsed = 0;
      this.setLoading(false);
      this.renderPlaylist();
      this.syncTransport();
      this.paintTime();
      this.clearStatus();
      return;
    }
    if (position === this.index) {
      this.openAt(Math.min(position, this.items.length - 1));
      return;
    }
    if (position < this.index) this.index -= 1;
    this.renderPlaylist();
  }

  toggleRepeatOne(): void {
    this.settings.repeatOne = !this.settings.repeatOne;
    if (this.settings.repeatOne) {
      this.settings.loop = false;
      this.paintRepeat();
      this.replay();
      return;
    }
    this.paintRepeat();
  }

  toggleRepeatList(): void {
    this.settings.loop = !this.settings.loop;
    if (this.settings.loop) this.settings.repeatOne = false;
    this.paintRepeat();
  }

  setListOpen(open: boolean): void {
    this.listOpen = open && this.settings.showPlaylist === true && this.panel !== null;
    this.applyList();
  }

  trackBlobUrl(url: string): void {
    this.blobUrls.add(url);
  }

  // ---- look ---------------------------------------------------------------

  setSkin(name: string): void {
    this.settings.skin = skinName(name);
    this.applySkin();
  }

  setPalette(name: string): void {
    this.settings.palette = paletteName(name);
    this.applyPalette();
  }

  setAccent(colour: string): void {
    this.settings.accent = typeof colour === "string" ? colour : "";
    this.paintAccent();
  }

  setWatermark(watermark?: Watermark | null): void {
    this.settings.watermark = watermark && typeof watermark === "object" ? watermark : {};
    paintBrand(this.root, this.settings.watermark);
  }

  private replaceClass(prefix: string, value: string): void {
    for (const name of [...this.root.classList]) if (name.startsWith(prefix)) this.root.classList.remove(name);
    this.root.classList.add(prefix + value);
  }

  applySkin(): void {
    this.settings.skin = skinName(this.settings.skin);
    this.replaceClass("skin-", this.settings.skin);
    this.applyPalette();
    this.chrome?.paintSkinButton();
    this.paintAccent();
  }

  applyPalette(): void {
    this.settings.palette = paletteName(this.settings.palette);
    this.replaceClass("palette-", this.settings.palette);
  }

  private paintAccent(): void {
    if (this.settings.accent) this.root.style.setProperty("--accent", this.settings.accent);
    else this.root.style.removeProperty("--accent");
  }

  layout(): void {
    const { width, height } = this.options;
    if (width === undefined && height === undefined) {
      this.root.style.width = "100%";
      this.root.style.height = "100%";
      return;
    }
    const panel = this.listOpen && this.settings.mode !== "native" ? PANEL_WIDTH : 0;
    this.root.style.width = `${(width ?? DEFAULT_WIDTH) + panel}px`;
    this.root.style.height = `${height ?? DEFAULT_HEIGHT}px`;
  }

  applyChrome(): void {
    if (this.settings.showPlaylist !== true) this.listOpen = false;
    this.root.classList.toggle("is-autohide", this.settings.autoHide !== false);
    this.chrome?.applyVisibility();
    this.panel?.applyVisibility();
    this.applyList();
  }

  applyList(): void {
    this.root.classList.toggle("is-list-hidden", !this.listOpen);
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
    this.root.classList.toggle("is-playing", this.playing);
    this.root.classList.toggle("is-paused", !this.playing);
    this.root.classList.toggle("has-center-play", this.settings.centerPlay !== false);
    this.chrome?.paintPlayButton();
  }

  showStatus(text: string): void {
    this.status.textContent = text;
    this.status.hidden = text === "";
  }

  clearStatus(): void {
    this.showStatus("");
  }

  // ---- time ---------------------------------------------------------------

  private armClock(): void {
    if (this.clock !== null) return;
    this.clockMark = performance.now();
    this.clock = setInterval(() => this.tick(), TICK_MS);
  }

  private tick(): void {
    const now = performance.now();
    const engine = this.engine;
    const reportsTime = engine !== null && (engine.duration > 0 || engine.currentTime > 0);
    if (this.playing && !reportsTime) this.elapsed += (now - this.clockMark) / 1000;
    this.clockMark = now;
    this.paintTime();
  }

  paintTime(): void {
    if (!this.chrome) return;
    const engine = this.engine;
    const d = engine ? engine.duration : 0;
    const c = engine ? engine.currentTime : 0;
    const t = d > 0 || c > 0 ? c : this.elapsed;
    this.chrome.paintTime(t, d, c);
    this.adLayer.sync(t);
    this.emit("time", { current: t, duration: d });
    if (c < 1) this.repeatHold = false;
    if (!this.repeatHold && this.playing && engine?.kind === "flv-shell" && d > 1 && c >= d - FLV_END_SLACK_SEC) {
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
    this.root.remove();
    this.emit("destroy");
  }
}
