// The movie's sound on the page. The core mixes 44.1 kHz stereo; this plays
// it through WebAudio: an AudioWorklet fed from here where the browser has
// one, a ScriptProcessor otherwise. It mixes at most RUN_AHEAD frames beyond
// what was heard, so pausing or a volume change is heard within ~0.1 s.
import type { Movie } from "./movie";

const RATE = 44100;
const CHUNK = 1024;
const RUN_AHEAD = 4096;

const WORKLET_SOURCE = `
class BrelvinOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.port.onmessage = (e) => {
      if (e.data === "flush") { this.queue = []; this.offset = 0; } else this.queue.push(e.data);
    };
  }
  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    let i = 0, used = 0;
    while (i < left.length && this.queue.length) {
      const chunk = this.queue[0], frames = chunk.length / 2;
      const n = Math.min(left.length - i, frames - this.offset);
      for (let k = 0; k < n; k++) {
        left[i + k] = chunk[2 * (this.offset + k)];
        right[i + k] = chunk[2 * (this.offset + k) + 1];
      }
      i += n; this.offset += n; used += n;
      if (this.offset >= frames) { this.queue.shift(); this.offset = 0; }
    }
    for (; i < left.length; i++) left[i] = right[i] = 0;
    if (used) this.port.postMessage(used);
    return true;
  }
}
registerProcessor("brelvin-output", BrelvinOutput);`;

let workletUrl = "";

export class AudioOutput {
  private context: AudioContext | null = null;
  private worklet: AudioWorkletNode | null = null;
  private processor: ScriptProcessorNode | null = null;
  private opening: Promise<void> | null = null;
  private buffer = 0;  // CHUNK frames of module memory for the mix
  private queued = 0;  // frames handed to the worklet, not yet heard
  private active = false;
  private timer = 0;
  private waitingForGesture = false;
  private closed = false;

  constructor(private readonly movie: Movie) {}

  // Plays while the movie plays and is seen; silent (and not mixing) otherwise.
  setActive(active: boolean): void {
    if (this.closed || active === this.active) return;
    this.active = active;
    if (active) {
      void this.open().then(() => this.start());
    } else {
      this.stop();
    }
  }

  setVolume(volume: number, muted: boolean): void {
    if (this.movie.handle) this.movie.exports.brelvin_set_volume(this.movie.handle, volume, muted ? 1 : 0);
  }

  close(): void {
    this.closed = true;
    this.stop();
    this.worklet?.disconnect();
    this.processor?.disconnect();
    void this.context?.close().catch(() => undefined);
    this.context = null;
  }

  private open(): Promise<void> {
    if (this.opening) return this.opening;
    const Context = window.AudioContext;
    if (!Context) return (this.opening = Promise.resolve());
    let context: AudioContext;
    try {
      context = new Context({ sampleRate: RATE, latencyHint: "interactive" });
    } catch {
      console.warn("[brelvin] not supported yet: sound output at the browser's own sample rate");
      return (this.opening = Promise.resolve());
    }
    this.context = context;
    this.buffer = this.movie.exports.brelvin_alloc(CHUNK * 4);
    this.opening = this.connect(context);
    return this.opening;
  }

  private async connect(context: AudioContext): Promise<void> {
    if (context.audioWorklet && typeof AudioWorkletNode === "function") {
      try {
        if (!workletUrl) workletUrl = URL.createObjectURL(new Blob([WORKLET_SOURCE], { type: "text/javascript" }));
        await context.audioWorklet.addModule(workletUrl);
        const node = new AudioWorkletNode(context, "brelvin-output", { numberOfInputs: 0, outputChannelCount: [2] });
        node.port.onmessage = (e) => {
          this.queued = Math.max(0, this.queued - Number(e.data));
          this.pump();
        };
        node.connect(context.destination);
        this.worklet = node;
        return;
      } catch (err) {
        console.warn("[brelvin] sound through a script processor:", err);
      }
    }
    const node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = (e) => this.fill(e.outputBuffer);
    node.connect(context.destination);
    this.processor = node;
  }

  private start(): void {
    const context = this.context;
    if (!this.active || !context || this.closed) return;
    void context.resume().then(() => this.pump());
    // Browsers that want a gesture first leave the context suspended.
    if (context.state === "suspended" && !this.waitingForGesture) {
      this.waitingForGesture = true;
      const resume = () => {
        this.waitingForGesture = false;
        for (const type of ["pointerdown", "keydown", "touchend"]) document.removeEventListener(type, resume, true);
        if (this.active) void context.resume();
      };
      for (const type of ["pointerdown", "keydown", "touchend"]) document.addEventListener(type, resume, true);
    }
    if (!this.timer) this.timer = window.setInterval(() => this.pump(), 20);
  }

  private stop(): void {
    if (this.timer) window.clearInterval(this.timer);
    this.timer = 0;
    this.worklet?.port.postMessage("flush");
    this.queued = 0;
    void this.context?.suspend().catch(() => undefined);
  }

  // One chunk of the mix as interleaved floats.
  private mix(frames: number): Float32Array {
    const e = this.movie.exports;
    e.brelvin_mix_audio(this.movie.handle, this.buffer, frames);
    const samples = new Int16Array(e.memory.buffer, this.buffer, frames * 2);
    const out = new Float32Array(frames * 2);
    for (let i = 0; i < out.length; i++) out[i] = samples[i] / 32768;
    return out;
  }

  private pump(): void {
    if (!this.active || !this.worklet || !this.movie.handle) return;
    while (this.queued < RUN_AHEAD) {
      const chunk = this.mix(CHUNK);
      this.worklet.port.postMessage(chunk, [chunk.buffer]);
      this.queued += CHUNK;
    }
  }

  private fill(output: AudioBuffer): void {
    const left = output.getChannelData(0), right = output.getChannelData(1);
    if (!this.active || !this.movie.handle) {
      left.fill(0);
      right.fill(0);
      return;
    }
    for (let at = 0; at < left.length; at += CHUNK) {
      const frames = Math.min(CHUNK, left.length - at);
      const chunk = this.mix(frames);
      for (let i = 0; i < frames; i++) {
        left[at + i] = chunk[2 * i];
        right[at + i] = chunk[2 * i + 1];
      }
    }
  }
}
