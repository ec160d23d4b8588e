// Plays FLV video inside the runtime through the shell movie, driven by the
// callbacks the movie registers for page script.
import type { PlaylistItem } from "../types";
import { messages, playerErrorText } from "../messages";
import type { PlaybackEngine } from "./engine";
import { createRuntimeElement, ensureRuntime, removeRuntimeElement, type RuntimeControl, type RuntimeElement } from "./runtime";

declare global {
  interface Window {
    brelvinFlvMeta?: (duration: unknown) => void;
  }
}

export interface FlvShellEngineOptions {
  stage: HTMLElement;
  runtimeFolder: string;
  shellUrl: string;
  onTime?: () => void;
  onError?: (failure: unknown) => void;
  onMeta?: () => void;
}

// The shell needs a moment after its load before its callbacks answer; then
// it gets a little longer to report a duration or trace an error (trial and error).
const FIRST_CALL_DELAY_MS = 400;
const VERDICT_DELAY_MS = 1600;
const TIME_TICK_MS = 250;
const ERROR_TRACE = /error|unsupported|panic/i;

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function seconds(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export class FlvShellEngine implements PlaybackEngine {
  readonly kind = "flv-shell" as const;
  readonly canSeek = true;
  private element: RuntimeElement | null = null;
  private control: RuntimeControl | null = null;
  private traces: string[] = [];
  private metaDuration = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly o: FlvShellEngineOptions;

  constructor(options: FlvShellEngineOptions) {
    this.o = options;
    // One slot per page: the engine made last receives the shell's calls.
    window.brelvinFlvMeta = (duration: unknown) => {
      this.metaDuration = seconds(duration);
      this.o.onMeta?.();
    };
  }

  async load(item: PlaylistItem): Promise<void> {
    const head = await fetch(this.o.shellUrl, { method: "HEAD" }).catch(() => null);
    if (!head || !head.ok) throw new Error(messages.flvShellMissing);
    await ensureRuntime(this.o.runtimeFolder);
    this.removeElement();
    this.traces = [];
    const element = createRuntimeElement(this.o.stage);
    const control = element.brelvin();
    this.element = element;
    this.control = control;
    control.traceObserver = (line: string) => { this.traces.push(String(line)); };
    await control.load({
      url: this.o.shellUrl, splashScreen: false, contextMenu: "off", openUrlMode: "deny", allowScriptAccess: true,
      allowNetworking: "all", backgroundExecutionMode: "mainThread", autoplay: "on", unmuteOverlay: "hidden",
      parameters: { url: item.url },
    });
    await wait(FIRST_CALL_DELAY_MS);
    if (this.control !== control) return;
    this.call("toviLoad", item.url);
    this.timer = setInterval(() => this.o.onTime?.(), TIME_TICK_MS);
    await wait(VERDICT_DELAY_MS);
    if (this.control !== control) return;
    const last = this.traces[this.traces.length - 1];
    if (this.duration <= 0 && this.traces.some((line) => ERROR_TRACE.test(line))) {
      throw new Error(playerErrorText(last || messages.flvCannotPlay));
    }
  }

  // A failing call gives no answer rather than an error.
  private call(name: string, ...args: unknown[]): unknown {
    try {
      return this.control?.callExternalInterface(name, ...args);
    } catch {
      return undefined;
    }
  }

  play(): void {
    this.call("toviPlay");
    this.control?.resume();
  }

  pause(): void {
    this.call("toviPause");
  }

  stop(): void {
    this.call("toviSeek", 0);
    this.call("toviPause");
  }

  replay(): void {
    this.call("toviSeek", 0);
    this.call("toviPlay");
  }

  seek(to: number): void {
    this.call("toviSeek", to);
  }

  setVolume(volume: number): void {
    if (this.control) this.control.volume = volume;
  }

  setMuted(muted: boolean): void {
    if (this.control) this.control.volume = muted ? 0 : 1;
  }

  get currentTime(): number {
    const t = this.call("toviTime");
    return typeof t === "number" && Number.isFinite(t) ? t : 0;
  }

  get duration(): number {
    const d = this.call("toviDuration");
    return typeof d === "number" && d > 0 ? d : this.metaDuration;
  }

  destroy(): void {
    this.removeElement();
  }

  private removeElement(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    removeRuntimeElement(this.element, this.control);
    this.element = null;
    this.control = null;
  }
}
