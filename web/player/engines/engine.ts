// What the player needs of anything that plays an item on its stage.
import type { PlaylistItem } from "../types";

export type EngineKind = "html5" | "swf" | "flv-shell";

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
  // A live stream: no end, so no seeking through it.
  readonly live?: boolean;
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
