// The runtime's page interface: the page object BrelvinPlayer, its player
// element and the element's control object. The engine implements these; the
// player (web/player/engines/runtime.ts) uses them.

export interface MovieMetadata {
  numFrames: number;
  frameRate: number;
  width: number;
  height: number;
  swfVersion: number;
  isActionScript3: boolean;
  backgroundColor: string;
  uncompressedLength: number;
}

export interface RuntimePlaybackStatus {
  currentFrame: number;
  totalFrames: number;
  rootPlaying: boolean;
  playerPlaying: boolean;
  // "error": the module failed; `reason` says how. The element stays on the
  // page, other players go on.
  state: "playing" | "paused" | "completed" | "error";
  reason?: string;
  // The movie's scripts overran a frame's budget and no longer run.
  scriptsStopped: boolean;
  // The movie met its memory cap ("memoryCap"); its allocations past it fail.
  memoryCapped: boolean;
}

// What load() takes: the page-wide config merged with these, these winning.
export interface LoadOptions {
  url?: string;
  data?: Uint8Array | ArrayBuffer | ArrayLike<number>;
  parameters?: Record<string, unknown>;
  autoplay?: string | boolean;
  [option: string]: unknown;
}

export interface RuntimeControl {
  readonly version: number;
  load(options: LoadOptions): Promise<void>;
  traceObserver: ((line: string) => void) | null;
  resume(): void;
  suspend(): void;
  reload(): Promise<void>;
  volume: number;
  readonly metadata: MovieMetadata | null;
  playbackStatus(): RuntimePlaybackStatus | null;
  // Called once when the module fails while the movie plays.
  failureObserver: ((reason: string) => void) | null;
  callExternalInterface(name: string, ...args: unknown[]): unknown;
}

export interface RuntimeElement extends HTMLElement {
  brelvin(): RuntimeControl;
}

export interface RuntimeSource {
  name: string;
  version: string;
  config: Record<string, unknown>;
  createPlayer(): RuntimeElement;
  compile(): Promise<WebAssembly.Module>;
}

export interface RuntimePage {
  config?: Record<string, unknown>;
  sources?: RuntimeSource[];
  newest?: () => RuntimeSource | null;
  // Set once the engine has registered, so a second copy of the script
  // leaves the first in place.
  __brelvinEngine?: boolean;
}

declare global {
  interface Window {
    BrelvinPlayer?: RuntimePage;
  }
}
