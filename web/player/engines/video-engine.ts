// Plays web video and HLS in a video element; HLS through hls.js wherever the
// browser has media source extensions.
import Hls from "hls.js";
import type { PlaylistItem } from "../types";
import { messages } from "../messages";
import type { EngineHandlers, LiveWindow, PlaybackEngine } from "./engine";

// A live window shorter than this is little more than the distance hls.js
// keeps from the edge anyway: nothing to seek in, so it shows as plain live.
const DVR_MIN_SECONDS = 20;

function isHlsAddress(item: PlaylistItem): boolean {
  return item.type === "hls" || String(item.url ?? "").split("?")[0].endsWith(".m3u8");
}

export class VideoEngine implements PlaybackEngine {
  readonly kind = "html5" as const;
  readonly canSeek = true;
  readonly video: HTMLVideoElement;
  private hls: Hls | null = null;
  private liveStream = false;
  private hlsItem = false;
  private destroyed = false;
  private readonly handlers: EngineHandlers;
  private readonly onEnded = () => this.handlers.onEnded?.();
  private readonly onTime = () => this.handlers.onTime?.();
  private readonly onError = () => this.handlers.onError?.(new Error(messages.videoCannotPlay));

  constructor(stage: HTMLElement, handlers: EngineHandlers) {
    this.handlers = handlers;
    const video = document.createElement("video");
    video.className = "tovi-video";
    video.playsInline = true;
    video.preload = "auto";
    video.addEventListener("ended", this.onEnded);
    video.addEventListener("timeupdate", this.onTime);
    video.addEventListener("error", this.onError);
    stage.appendChild(video);
    this.video = video;
  }

  load(item: PlaylistItem): Promise<void> {
    this.releaseHls();
    this.hlsItem = isHlsAddress(item);
    if (this.hlsItem && Hls.isSupported()) return this.loadHls(item.url);
    return this.loadDirect(item.url);
  }

  private loadHls(url: string): Promise<void> {
    const hls = new Hls();
    this.hls = hls;
    return new Promise((resolve, reject) => {
      let parsed = false;
      // hls.js reports a live stream's duration as a growing finite number;
      // its playlist's missing end tag is what says "live".
      hls.on(Hls.Events.LEVEL_LOADED, (_event, data) => {
        this.liveStream = data.details.live;
      });
      hls.on(Hls.Events.MANIFEST_PARSED, () => {
        parsed = true;
        resolve();
      });
      // Once the manifest is in, hls.js recovers or the element reports.
      hls.on(Hls.Events.ERROR, (_event, data) => {
        if (data.fatal && !parsed) reject(new Error(messages.hlsFailed));
      });
      hls.loadSource(url);
      hls.attachMedia(this.video);
    });
  }

  private loadDirect(url: string): Promise<void> {
    const video = this.video;
    return new Promise((resolve, reject) => {
      const done = (ok: boolean) => {
        video.removeEventListener("loadedmetadata", loaded);
        video.removeEventListener("error", failed);
        if (ok) resolve();
        else reject(new Error(messages.videoMetadataFailed));
      };
      const loaded = () => done(true);
      const failed = () => done(false);
      video.addEventListener("loadedmetadata", loaded);
      video.addEventListener("error", failed);
      video.src = url;
      video.load();
    });
  }

  play(): void {
    const started = this.video.play();
    if (!started) return;
    started.catch((refusal: unknown) => {
      // A pause or a new source interrupting the start is ours, not a refusal.
      if (this.destroyed || (refusal instanceof DOMException && refusal.name === "AbortError")) return;
      // The browser's own wording never reaches the user.
      if (refusal instanceof DOMException && refusal.name === "NotAllowedError") {
        if (this.handlers.onPlayRefused) this.handlers.onPlayRefused();
        else this.handlers.onError?.(new Error(messages.playbackBlocked));
        return;
      }
      this.handlers.onError?.(new Error(messages.videoCannotPlay));
    });
  }

  pause(): void {
    this.video.pause();
  }

  stop(): void {
    this.video.pause();
    this.video.currentTime = 0;
  }

  replay(): void {
    this.video.currentTime = 0;
    this.play();
  }

  seek(seconds: number): void {
    if (typeof seconds !== "number" || !Number.isFinite(seconds)) return;
    this.video.currentTime = Math.max(0, seconds);
  }

  setVolume(volume: number): void {
    this.video.volume = typeof volume === "number" && Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 1;
  }

  setMuted(muted: boolean): void {
    this.video.muted = Boolean(muted);
  }

  get currentTime(): number {
    const t = this.video.currentTime;
    return Number.isNaN(t) ? 0 : t;
  }

  // A browser that plays HLS itself reports a live stream's duration as
  // infinite; other endless media (a file still being written) are not live.
  get live(): boolean {
    return this.liveStream || (this.hlsItem && this.video.duration === Infinity);
  }

  get liveWindow(): LiveWindow | null {
    const ranges = this.video.seekable;
    if (!this.live || ranges.length === 0) return null;
    const start = ranges.start(0);
    const end = ranges.end(ranges.length - 1);
    if (end - start < DVR_MIN_SECONDS) return null;
    const sync = this.hls?.liveSyncPosition;
    const edge = typeof sync === "number" && Number.isFinite(sync) ? Math.min(end, Math.max(start, sync)) : end;
    return { start, end, edge };
  }

  goLive(): void {
    const window = this.liveWindow;
    if (window) this.video.currentTime = window.edge;
  }

  get aspectRatio(): number | undefined {
    const { videoWidth, videoHeight } = this.video;
    return videoWidth > 0 && videoHeight > 0 ? videoWidth / videoHeight : undefined;
  }

  get duration(): number {
    const d = this.video.duration;
    return Number.isFinite(d) ? d : 0;
  }

  destroy(): void {
    this.destroyed = true;
    const video = this.video;
    video.removeEventListener("ended", this.onEnded);
    video.removeEventListener("timeupdate", this.onTime);
    video.removeEventListener("error", this.onError);
    this.releaseHls();
    video.pause();
    video.removeAttribute("src");
    video.load();
    video.remove();
  }

  private releaseHls(): void {
    this.hls?.destroy();
    this.hls = null;
    this.liveStream = false;
  }
}
