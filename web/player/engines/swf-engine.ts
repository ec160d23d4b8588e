// Plays a SWF movie in one runtime element. The movie waits after loading
// (autoplay off) and runs while the player says so.
import type { PlaylistItem } from "../types";
import { messages } from "../messages";
import type { PlaybackEngine } from "./engine";
import { createRuntimeElement, ensureRuntime, removeRuntimeElement, type RuntimeControl, type RuntimeElement } from "./runtime";
import { SwfEndMonitor } from "./swf-end-monitor";

export interface SwfEngineOptions {
  stage: HTMLElement;
  runtimeFolder: string;
  allowScriptAccess: boolean;
  allowItemLoop: () => boolean;
  onEnded?: () => void;
  // The runtime failed while the movie played.
  onError?: (failure: unknown) => void;
  traceObserver?: (line: string) => void;
  parameters?: Record<string, unknown>;
}

export function runtimeLoadOptions(item: PlaylistItem, allowScriptAccess: boolean, parameters: Record<string, unknown> = {}): Record<string, unknown> {
  const options: Record<string, unknown> = {
    splashScreen: false, contextMenu: "off", letterbox: "fullscreen", scale: "showAll", forceScale: true,
    openUrlMode: "deny", allowScriptAccess, allowNetworking: "all", backgroundExecutionMode: "mainThread",
    autoplay: "off", unmuteOverlay: "hidden", parameters,
  };
  if (item.data) options.data = item.data instanceof Uint8Array ? item.data : new Uint8Array(item.data);
  else options.url = item.url;
  return options;
}

export class SwfEngine implements PlaybackEngine {
  readonly kind = "swf" as const;
  readonly canSeek = false;
  readonly currentTime = 0;
  readonly duration = 0;

  // The movie's stage shape, from its header.
  get aspectRatio(): number | undefined {
    const meta = this.control?.metadata;
    return meta && meta.width > 0 && meta.height > 0 ? meta.width / meta.height : undefined;
  }
  private element: RuntimeElement | null = null;
  private control: RuntimeControl | null = null;
  private monitor: SwfEndMonitor | null = null;
  private stopped = false;
  private hostPlaying = false;
  private readonly o: SwfEngineOptions;

  constructor(options: SwfEngineOptions) {
    this.o = options;
  }

  async load(item: PlaylistItem): Promise<void> {
    await ensureRuntime(this.o.runtimeFolder);
    this.removeElement();
    this.stopped = false;
    this.hostPlaying = false;
    this.element = createRuntimeElement(this.o.stage);
    const control = this.element.brelvin();
    this.control = control;
    if (this.o.traceObserver) control.traceObserver = this.o.traceObserver;
    const onError = this.o.onError;
    if (onError) control.failureObserver = (reason) => { if (this.control === control) onError(new Error(reason)); };
    await control.load(runtimeLoadOptions(item, this.o.allowScriptAccess, this.o.parameters));
    if (this.control !== control) return;
    if (this.o.onEnded) {
      const onEnded = this.o.onEnded;
      this.monitor = new SwfEndMonitor({
        readStatus: () => { try { return control.playbackStatus() ?? null; } catch { return null; } },
        readMetadata: () => control.metadata,
        complete: () => { if (!this.stopped) onEnded(); },
        allowItemLoop: this.o.allowItemLoop,
        isHostPlaying: () => this.hostPlaying && !this.stopped,
      });
      this.monitor.start();
    }
  }

  play(): void {
    this.stopped = false;
    this.hostPlaying = true;
    this.element?.classList.remove("is-held");
    this.control?.resume();
  }

  pause(): void {
    this.hostPlaying = false;
    this.control?.suspend();
  }

  // Held, not rewound: the stage shows black until play resumes the movie.
  stop(): void {
    this.stopped = true;
    this.hostPlaying = false;
    this.control?.suspend();
    this.element?.classList.add("is-held");
  }

  replay(): void {
    const control = this.control;
    this.stopped = false;
    this.hostPlaying = true;
    this.element?.classList.remove("is-held");
    this.monitor?.reset();
    control?.reload().then(() => {
      if (this.control !== control) return;
      this.monitor?.start();
      control.resume();
    }, () => undefined);
  }

  seek(): void {
    throw new Error(messages.swfNoSeek);
  }

  setVolume(volume: number): void {
    if (this.control) this.control.volume = volume;
  }

  setMuted(muted: boolean): void {
    if (!this.control) return;
    this.control.volume = muted ? 0 : this.control.volume > 0 ? this.control.volume : 1;
  }

  destroy(): void {
    this.hostPlaying = false;
    this.removeElement();
  }

  private removeElement(): void {
    this.monitor?.stop();
    this.monitor = null;
    removeRuntimeElement(this.element, this.control);
    this.element = null;
    this.control = null;
  }
}
