// What the player needs of anything that plays an item on its stage.
import type { PlaylistItem } from "../types";

export type EngineKind = "html5" | "swf" | "flv-shell";

// The part of a live stream that can be sought in, in media seconds; edge is
// where live playback sits (a little before the window's end).
export interface LiveWindow {
  start: number;
  end: number;
  edge: number;
}

export interface PlaybackEngine {
  readonly kind: EngineKind;
  readonly canSeek: boolean;
  load(item: PlaylistItem): Promise<void>;
  play(): void;
  pause(): void;
  stop(): void;
  replay(): void;
  seek(seconds: number): void;
  setVolume(volume: number): void;
  setMuted(muted: boolean): void;
  readonly currentTime: number;
  readonly duration: number;
  // A live stream: no end, so no seeking through it outside its window.
  readonly live?: boolean;
  // A live stream's seekable window (its DVR), when it has one to seek in.
  readonly liveWindow?: LiveWindow | null;
  goLive?(): void;
  // Width over height of the picture, once known.
  readonly aspectRatio?: number;
  destroy(): void;
}

export interface EngineHandlers {
  onEnded?: () => void;
  onTime?: () => void;
  onError?: (failure: unknown) => void;
  onMeta?: () => void;
  // The browser refused to start playing (its autoplay policy).
  onPlayRefused?: () => void;
}
