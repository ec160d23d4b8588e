// The "brelvin-player" element: one movie at a time, drawn into a canvas in
// its shadow root on every animation frame. Removing the element ends its
// movie and frees its memory.
import { AudioOutput } from "./audio";
import type { LoadOptions, RuntimeControl, RuntimePlaybackStatus } from "./control";
import { fitCanvas, paintChanges } from "./canvas";
import { CONFIRM_STYLE, confirmOpen } from "./confirm-open";
import { bindInput, TEXT_PROXY_STYLE } from "./input";
import { compileModule } from "./module-loading";
import { LOAD_PREFIX, Movie } from "./movie";
import { NOTICE_STYLE, SCRIPTS_STOPPED, showNotice } from "./notice";
import { checkAddress, openAddress, openUrlMode } from "./options";
import { pageConfig } from "./page-object";

const ELEMENT_STYLE =
  ":host{display:block;position:relative;overflow:hidden;background:#000;outline:none}" +
  "canvas{display:block;width:100%;height:100%;touch-action:none}" +
  CONFIRM_STYLE +
  NOTICE_STYLE +
  TEXT_PROXY_STYLE;

function movieBytes(options: LoadOptions): Promise<Uint8Array> {
  const d = options.data;
  if (d) return Promise.resolve(d instanceof Uint8Array ? d : new Uint8Array(d as ArrayBuffer));
  if (options.url) {
    return fetch(options.url).then((response) => {
      if (!response.ok) throw new Error(LOAD_PREFIX + "the movie could not be fetched (" + response.status + ")");
      return response.arrayBuffer().then((b) => new Uint8Array(b));
    });
  }
  return Promise.reject(new Error(LOAD_PREFIX + "neither url nor data given"));
}

export class PlayerElement extends HTMLElement {
  private shadow: ShadowRoot | null = null;
  private canvas!: HTMLCanvasElement;
  private context2d!: CanvasRenderingContext2D;
  movie: Movie | null = null;
  private audio: AudioOutput | null = null;
  playing = false;
  volumeLevel = 1;
  traceFn: ((line: string) => void) | null = null;
  failureFn: ((reason: string) => void) | null = null;
  // Why the module failed; the movie is gone, the element stays.
  failure: string | null = null;
  private scriptsStopped = false;
  private loadOptions: LoadOptions | null = null;
  private loadToken = 0;
  private frameRequest = 0;
  private lastTime = 0;
  private controlObject: RuntimeControl | null = null;
  // Frames drawn so far (read by the benchmarks).
  framesPainted = 0;

  private setup(): void {
    if (this.shadow) return;
    this.shadow = this.attachShadow({ mode: "open" });
    const style = document.createElement("style");
    style.textContent = ELEMENT_STYLE;
    this.canvas = document.createElement("canvas");
    this.canvas.width = 1;
    this.canvas.height = 1;
    this.shadow.append(style, this.canvas);
    this.context2d = this.canvas.getContext("2d")!;
    if (!this.hasAttribute("tabindex")) this.tabIndex = 0;
    bindInput({
      element: this,
      canvas: this.canvas,
      movie: () => this.movie,
      flushOutput: () => this.takeOutput(),
      contextMenu: () => (this.movie ? this.movie.options.contextMenu : pageConfig().contextMenu),
      guard: (work) => this.guard(work),
    });
  }

  // Sound plays while the movie plays and the page is shown.
  private readonly syncAudio = (): void => {
    this.audio?.setActive(this.playing && this.isConnected && !document.hidden);
  };

  connectedCallback(): void {
    this.setup();
    document.addEventListener("visibilitychange", this.syncAudio);
    this.schedule();
  }

  disconnectedCallback(): void {
    this.stopLoop();
    document.removeEventListener("visibilitychange", this.syncAudio);
    this.playing = false;
    this.audio?.close();
    this.audio = null;
    this.guard(() => this.movie?.destroy());
    this.movie = null;
    this.loadToken++;
  }

  // A trap or fatal error in the module ends this element's movie (its
  // memory may be damaged) and says so; the page and other players go on.
  private guard(work: () => void): void {
    try {
      work();
    } catch (err) {
      this.fail(err);
    }
  }

  private fail(err: unknown): void {
    const movie = this.movie;
    if (!movie || this.failure !== null) return;
    this.failure = "The runtime failed: " + (err instanceof Error ? err.message : String(err));
    movie.handle = 0;
    this.playing = false;
    this.audio?.close();
    this.audio = null;
    this.movie?.stopLoads();
    console.error("[brelvin] " + this.failure);
    if (this.shadow) showNotice(this.shadow, this.failure, true);
    const observer = this.failureFn;
    if (observer) queueMicrotask(() => observer(this.failure!));
  }

  private schedule(): void {
    if (this.frameRequest || !this.isConnected) return;
    this.frameRequest = requestAnimationFrame((t) => {
      this.frameRequest = 0;
      this.tick(t);
      this.schedule();
    });
  }

  private stopLoop(): void {
    if (this.frameRequest) cancelAnimationFrame(this.frameRequest);
    this.frameRequest = 0;
  }

  private tick(now: number): void {
    const movie = this.movie;
    const dt = this.lastTime ? now - this.lastTime : 0;
    this.lastTime = now;
    if (!movie || !movie.handle) return;
    this.guard(() => {
      fitCanvas(this.canvas, this, movie);
      if (this.playing) movie.exports.brelvin_advance(movie.handle, dt);
      this.takeOutput();
      this.paint();
      if (!this.scriptsStopped && movie.status().scriptsStopped) {
        this.scriptsStopped = true;
        showNotice(this.shadow!, SCRIPTS_STOPPED, false);
      }
    });
  }

  private paint(): void {
    if (this.movie && paintChanges(this.movie, this.context2d, this.canvas.width)) this.framesPainted++;
  }

  private takeOutput(): void {
    const trace = this.traceFn;
    this.movie?.takeOutput({
      trace: (line) => {
        if (!trace) return;
        try {
          trace(line);
        } catch (err) {
          console.warn(err);
        }
      },
      navigate: (url, target) => this.navigate(url, target),
    });
  }

  // An address the movie asked to open, under the page's options; asks
  // first under "confirm".
  private navigate(url: string, target: string): void {
    const options = this.movie!.options;
    const decision = checkAddress(url, options);
    if ("refused" in decision) {
      console.warn("[brelvin] address not opened (" + decision.refused + "): " + url);
      return;
    }
    const open = () => openAddress(decision.open, decision.script, String(target || ""));
    if (openUrlMode(options) === "allow") open();
    else confirmOpen(this.shadow!, decision.open.href, open);
  }

  load(options: LoadOptions = {}): Promise<void> {
    this.setup();
    const token = ++this.loadToken;
    this.loadOptions = options;
    const merged: LoadOptions = { ...pageConfig(), ...options };
    return Promise.all([compileModule(), movieBytes(options)]).then(([module, bytes]) => {
      if (token !== this.loadToken) throw new Error(LOAD_PREFIX + "superseded by another load");
      this.audio?.close();
      this.guard(() => this.movie?.destroy());
      this.movie = null;
      this.failure = null;
      this.scriptsStopped = false;
      this.shadow!.querySelector(".notice")?.remove();
      const movie = new Movie(module, bytes, merged, this);
      movie.onFailure = (err) => this.fail(err);
      this.movie = movie;
      this.audio = new AudioOutput(movie);
      this.audio.setVolume(this.volumeLevel, false);
      this.playing = merged.autoplay === "on" || merged.autoplay === true;
      movie.exports.brelvin_set_playing(movie.handle, this.playing ? 1 : 0);
      this.syncAudio();
      this.lastTime = 0;
      this.guard(() => {
        fitCanvas(this.canvas, this, movie);
        // Its trace output waits for the first tick, when observers are set.
        movie.exports.brelvin_show_first_frame(movie.handle);
        this.paint();
      });
      this.schedule();
    });
  }

  private setPlaying(playing: boolean): void {
    this.playing = playing;
    const movie = this.movie;
    if (movie && movie.handle) this.guard(() => movie.exports.brelvin_set_playing(movie.handle, playing ? 1 : 0));
    this.syncAudio();
  }

  private control(): RuntimeControl {
    if (this.controlObject) return this.controlObject;
    // The control object's accessors have the control as their own this.
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const el = this;
    const live = () => (el.movie && el.movie.handle ? el.movie : null);
    this.controlObject = {
      version: 1,
      load: (options) => el.load(options),
      resume() {
        el.setPlaying(true);
        el.lastTime = 0;
        el.schedule();
      },
      suspend: () => el.setPlaying(false),
      reload() {
        const movie = live();
        if (!movie) return el.loadOptions ? el.load(el.loadOptions) : Promise.resolve();
        el.guard(() => {
          movie.exports.brelvin_restart(movie.handle);
          movie.exports.brelvin_show_first_frame(movie.handle);
          el.paint();
        });
        el.lastTime = 0;
        return Promise.resolve();
      },
      playbackStatus() {
        if (el.failure !== null) {
          return { currentFrame: 0, totalFrames: 0, rootPlaying: false, playerPlaying: false, state: "error",
            reason: el.failure, scriptsStopped: el.scriptsStopped, memoryCapped: false };
        }
        const movie = live();
        if (!movie) return null;
        let status: RuntimePlaybackStatus | null = null;
        el.guard(() => (status = movie.status()));
        return status ?? this.playbackStatus();
      },
      callExternalInterface(name, ...args) {
        const movie = live();
        let result: unknown;
        if (movie) el.guard(() => (result = movie.callExternal(name, args)));
        return result;
      },
      get failureObserver() {
        return el.failureFn;
      },
      set failureObserver(fn) {
        el.failureFn = typeof fn === "function" ? fn : null;
      },
      get traceObserver() {
        return el.traceFn;
      },
      set traceObserver(fn) {
        el.traceFn = typeof fn === "function" ? fn : null;
      },
      get volume() {
        return el.volumeLevel;
      },
      set volume(v) {
        const n = Number(v);
        el.volumeLevel = isFinite(n) ? Math.min(1, Math.max(0, n)) : 1;
        el.audio?.setVolume(el.volumeLevel, false);
      },
      get metadata() {
        return el.movie ? el.movie.metadata : null;
      },
    };
    return this.controlObject;
  }

  brelvin(): RuntimeControl {
    this.setup();
    return this.control();
  }
}
