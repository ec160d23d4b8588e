// Decides when a SWF movie has ended. A movie has no duration, so the monitor
// watches the runtime's playback status: a movie that stops on "completed",
// a main timeline that wraps back to its start, or a timeline that has been
// played for as long as its frames last.

export interface PlaybackStatus {
  currentFrame?: number;
  current_frame?: number;
  totalFrames?: number;
  total_frames?: number;
  rootPlaying?: boolean;
  root_playing?: boolean;
  playerPlaying?: boolean;
  player_playing?: boolean;
  state?: string;
}

export interface MovieMetadata {
  numFrames?: number;
  frameRate?: number;
}

export interface SwfEndMonitorOptions {
  readStatus: () => PlaybackStatus | null;
  readMetadata: () => MovieMetadata | null;
  complete: () => void;
  allowItemLoop: () => boolean;
  isHostPlaying: () => boolean;
  now?: () => number;
  // The watch runs on every animation frame and on a short interval, so it
  // also advances in a background tab where frames stop.
  schedule?: (tick: () => void) => () => void;
}

const TICK_MS = 50;
const DEFAULT_FRAME_RATE = 12;
// Slack over the timeline's own length before it counts as played through.
const TIMELINE_SLACK_MS = 120;
const MIN_BUDGET_MS = 200;
const SHORT_BUDGET_MS = 400;

function number(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

function readFrame(s: PlaybackStatus): number {
  return number(s.currentFrame ?? s.current_frame);
}

function readTotal(s: PlaybackStatus): number {
  return number(s.totalFrames ?? s.total_frames);
}

function readRootPlaying(s: PlaybackStatus): boolean {
  return Boolean(s.rootPlaying ?? s.root_playing);
}

function readPlayerPlaying(s: PlaybackStatus): boolean {
  const flag = s.playerPlaying ?? s.player_playing;
  return flag === undefined ? s.state !== "paused" : Boolean(flag);
}

function defaultSchedule(tick: () => void): () => void {
  let frame = 0;
  const onFrame = () => {
    tick();
    frame = requestAnimationFrame(onFrame);
  };
  frame = requestAnimationFrame(onFrame);
  const interval = setInterval(tick, TICK_MS);
  return () => {
    cancelAnimationFrame(frame);
    clearInterval(interval);
  };
}

export class SwfEndMonitor {
  private readonly o: SwfEndMonitorOptions;
  private readonly now: () => number;
  private cancel: (() => void) | null = null;
  private sawProgress = false;
  private minFrame = Number.POSITIVE_INFINITY;
  private maxFrame = 0;
  private prevFrame = 0;
  private completedHold = 0;
  private fired = false;
  private playAccumMs = 0;
  private wasPlayerPlaying = false;
  private timelineMs = 0;
  private playMark = 0;
  private wasHostPlaying = false;

  constructor(options: SwfEndMonitorOptions) {
    this.o = options;
    this.now = options.now ?? (() => performance.now());
  }

  start(): void {
    this.stop();
    this.reset();
    this.cancel = (this.o.schedule ?? defaultSchedule)(() => this.tick());
  }

  stop(): void {
    this.cancel?.();
    this.cancel = null;
  }

  reset(): void {
    this.resetCounters();
    this.refreshTimelineBudget();
    this.playMark = this.now();
  }

  private resetCounters(): void {
    this.sawProgress = false;
    this.minFrame = Number.POSITIVE_INFINITY;
    this.maxFrame = 0;
    this.prevFrame = 0;
    this.completedHold = 0;
    this.fired = false;
    this.playAccumMs = 0;
    this.wasPlayerPlaying = false;
    this.timelineMs = 0;
    this.wasHostPlaying = false;
  }

  private refreshTimelineBudget(status: PlaybackStatus | null = null): void {
    const meta = this.o.readMetadata();
    const frames = number(meta?.numFrames) || (status ? readTotal(status) : 0);
    const rate = number(meta?.frameRate) || DEFAULT_FRAME_RATE;
    if (frames > 1) this.timelineMs = (frames / rate) * 1000 + TIMELINE_SLACK_MS;
  }

  private fire(): void {
    if (this.fired) return;
    this.fired = true;
    this.o.complete();
  }

  tick(): void {
    if (this.fired) return;
    if (!this.o.isHostPlaying()) {
      this.wasHostPlaying = false;
      return;
    }
    const now = this.now();
    // Counting starts afresh whenever the host starts playing again.
    if (!this.wasHostPlaying) {
      this.wasHostPlaying = true;
      this.playMark = now;
    }
    const status = this.o.readStatus();
    this.countPlayTime(status, now);
    if (this.timelineMs === 0) this.refreshTimelineBudget(status);
    if (status && this.watchFrames(status)) return;
    const loops = this.o.allowItemLoop();
    if (!loops && this.timelineMs >= MIN_BUDGET_MS && this.playAccumMs >= this.timelineMs
      && (this.sawProgress || this.maxFrame > 1 || this.timelineMs >= SHORT_BUDGET_MS)) {
      this.fire();
    }
  }

  private countPlayTime(status: PlaybackStatus | null, now: number): void {
    if (status) {
      if (readPlayerPlaying(status)) {
        if (this.wasPlayerPlaying) this.playAccumMs += now - this.playMark;
        this.wasPlayerPlaying = true;
      } else {
        this.wasPlayerPlaying = false;
      }
      this.playMark = now;
    } else if (this.wasPlayerPlaying) {
      this.playAccumMs += now - this.playMark;
      this.playMark = now;
    }
  }

  // True when the movie was found ended on this tick.
  private watchFrames(status: PlaybackStatus): boolean {
    const f = readFrame(status);
    const t = readTotal(status);
    const r = readRootPlaying(status);
    const s = status.state;
    if (f > 0) {
      this.minFrame = Math.min(this.minFrame, f);
      this.maxFrame = Math.max(this.maxFrame, f);
    }
    if (((s === "playing" || r) && t > 1 && f > this.minFrame) || this.maxFrame > this.minFrame) this.sawProgress = true;
    if (s === "completed" && this.sawProgress) {
      this.completedHold += 1;
      if (this.completedHold >= 2) {
        this.fire();
        return true;
      }
    } else {
      this.completedHold = 0;
    }
    if (!this.o.allowItemLoop() && this.sawProgress && t > 1 && this.prevFrame > 0 && f > 0) {
      const backToStart = f <= Math.max(this.minFrame + 1, 3) && f < this.prevFrame;
      const reachedEnd = this.maxFrame >= Math.max(1, t - 1);
      const bigJump = this.prevFrame - f >= Math.max(2, Math.floor(0.4 * Math.max(this.maxFrame, t)));
      if (backToStart && (reachedEnd || bigJump)) {
        this.fire();
        return true;
      }
    }
    if (f > 0) this.prevFrame = f;
    return false;
  }
}
