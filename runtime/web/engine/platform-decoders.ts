// The page's WebCodecs decoders for what the runtime does not decode itself:
// H.264 video and AAC sound (the core's media/platform_decoders.h). The work
// the module queued is taken after each of its steps; what a decoder gives
// out goes back into the module by the decoder's id, in the order it came
// out: pictures as RGBA, sound as interleaved 16-bit samples.
import type { ModuleExports } from "./exports.generated";

const OPEN = 0;
const DECODE = 1;
const FLUSH = 2;
const CLOSE = 3;
const VIDEO = 0;

// brelvin_create's flags for the decoders this page has.
export function platformDecoderFlags(): number {
  return (typeof VideoDecoder === "function" ? 256 : 0) | (typeof AudioDecoder === "function" ? 512 : 0);
}

interface Opened {
  decoder: VideoDecoder | AudioDecoder;
  // Deliveries into the module, one after the other.
  chain: Promise<void>;
}

const utf8 = new TextDecoder();
const utf8Encoder = new TextEncoder();

function messageOf(err: unknown): string {
  return err instanceof Error ? err.name + ": " + err.message : String(err);
}

// A picture's visible part as RGBA: the frame converts itself where the
// browser can, else through a canvas.
async function frameRgba(frame: VideoFrame): Promise<{ width: number; height: number; rgba: Uint8Array }> {
  const rect = frame.visibleRect!;
  const width = rect.width;
  const height = rect.height;
  const rgba = new Uint8Array(width * height * 4);
  try {
    await frame.copyTo(rgba, { format: "RGBA" } as VideoFrameCopyToOptions);
    return { width, height, rgba };
  } catch {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d")!;
    context.drawImage(frame, rect.x, rect.y, width, height, 0, 0, width, height);
    return { width, height, rgba: new Uint8Array(context.getImageData(0, 0, width, height).data.buffer) };
  }
}

// Interleaved 16-bit samples of at most two channels (the mixer's limit:
// further channels are left out).
function soundSamples(data: AudioData): { channels: number; samples: Int16Array } {
  const channels = Math.min(2, data.numberOfChannels);
  const frames = data.numberOfFrames;
  const samples = new Int16Array(frames * channels);
  const plane = new Float32Array(frames);
  for (let c = 0; c < channels; c++) {
    data.copyTo(plane, { planeIndex: c, format: "f32-planar" });
    for (let i = 0; i < frames; i++) {
      const v = Math.max(-1, Math.min(1, plane[i]));
      samples[i * channels + c] = v < 0 ? v * 32768 : v * 32767;
    }
  }
  return { channels, samples };
}

export class PlatformDecoders {
  private readonly open = new Map<number, Opened>();

  // guard runs a call into the module, ending the movie if the module traps.
  constructor(private readonly exports: () => ModuleExports, private readonly handle: () => number,
    private readonly guard: (work: () => void) => void) {}

  // Performs the work the module queued since the last take.
  take(): void {
    const e = this.exports();
    const at = e.brelvin_take_decoding(this.handle());
    const view = new DataView(e.memory.buffer);
    const bytes = new Uint8Array(e.memory.buffer);
    let p = at;
    const u32 = () => {
      p += 4;
      return view.getUint32(p - 4, true);
    };
    const chunk = () => {
      const n = u32();
      p += n;
      return bytes.slice(p - n, p);
    };
    for (let count = u32(); count > 0; count--) {
      const op = view.getUint8(p++);
      const id = u32();
      if (op === OPEN) {
        const kind = view.getUint8(p++);
        const rate = u32();
        const channels = view.getUint8(p++);
        const codec = utf8.decode(chunk());
        this.start(id, kind, codec, chunk(), rate, channels);
      } else if (op === DECODE) {
        const time = view.getFloat64(p, true);
        const key = view.getUint8(p + 8) === 1;
        p += 9;
        this.decode(id, time, key, chunk());
      } else if (op === FLUSH) {
        this.flush(id);
      } else if (op === CLOSE) {
        this.close(id);
      }
    }
  }

  closeAll(): void {
    for (const id of [...this.open.keys()]) this.close(id);
  }

  private start(id: number, kind: number, codec: string, description: Uint8Array, rate: number, channels: number): void {
    const fail = (err: unknown) => this.failed(id, messageOf(err));
    try {
      if (kind === VIDEO) {
        const decoder = new VideoDecoder({ output: (frame) => this.deliverFrame(id, frame), error: fail });
        this.open.set(id, { decoder, chain: Promise.resolve() });
        decoder.configure({ codec, description, optimizeForLatency: true });
      } else {
        const decoder = new AudioDecoder({ output: (data) => this.deliverSound(id, data), error: fail });
        this.open.set(id, { decoder, chain: Promise.resolve() });
        decoder.configure({ codec, description, sampleRate: rate, numberOfChannels: channels });
      }
    } catch (err) {
      fail(err);
    }
  }

  private decode(id: number, timestamp: number, key: boolean, data: Uint8Array): void {
    const opened = this.open.get(id);
    if (!opened || opened.decoder.state !== "configured") return;
    const init = { type: key ? "key" : "delta", timestamp, data } as const;
    try {
      if (opened.decoder instanceof VideoDecoder) opened.decoder.decode(new EncodedVideoChunk(init));
      else opened.decoder.decode(new EncodedAudioChunk(init));
    } catch (err) {
      this.failed(id, messageOf(err));
    }
  }

  // Everything a decoder gives out before its flush ends is already on the
  // chain when the flush ends, so "drained" follows the last delivery.
  private flush(id: number): void {
    const opened = this.open.get(id);
    if (!opened || opened.decoder.state !== "configured") return;
    opened.decoder.flush().then(() => {
      opened.chain = opened.chain.then(() => this.call(id, (e, h) => e.brelvin_decoder_drained(h, id)));
    }, (err: unknown) => this.failed(id, messageOf(err)));
  }

  private close(id: number): void {
    const opened = this.open.get(id);
    this.open.delete(id);
    if (opened && opened.decoder.state !== "closed") opened.decoder.close();
  }

  private deliverFrame(id: number, frame: VideoFrame): void {
    const opened = this.open.get(id);
    if (!opened) {
      frame.close();
      return;
    }
    const time = frame.timestamp;
    opened.chain = opened.chain.then(() => frameRgba(frame)).then(({ width, height, rgba }) => {
      this.call(id, (e, h) => {
        const ptr = e.brelvin_alloc(rgba.length);
        new Uint8Array(e.memory.buffer).set(rgba, ptr);
        e.brelvin_decoded_video(h, id, time, width, height, ptr, rgba.length);
        e.brelvin_free(ptr);
      });
    }, (err: unknown) => this.failed(id, messageOf(err))).finally(() => frame.close());
  }

  private deliverSound(id: number, data: AudioData): void {
    const opened = this.open.get(id);
    if (!opened) {
      data.close();
      return;
    }
    try {
      const { channels, samples } = soundSamples(data);
      const time = data.timestamp;
      const rate = data.sampleRate;
      opened.chain = opened.chain.then(() => this.call(id, (e, h) => {
        const ptr = e.brelvin_alloc(samples.byteLength);
        new Int16Array(e.memory.buffer, ptr, samples.length).set(samples);
        e.brelvin_decoded_audio(h, id, time, rate, channels, ptr, samples.length);
        e.brelvin_free(ptr);
      }));
    } catch (err) {
      this.failed(id, messageOf(err));
    } finally {
      data.close();
    }
  }

  private failed(id: number, message: string): void {
    const text = utf8Encoder.encode(message);
    this.call(id, (e, h) => {
      const ptr = e.brelvin_alloc(text.length);
      new Uint8Array(e.memory.buffer).set(text, ptr);
      e.brelvin_decoder_failed(h, id, ptr, text.length);
      e.brelvin_free(ptr);
    });
  }

  // Into the module while the decoder is open and the movie runs.
  private call(id: number, work: (e: ModuleExports, handle: number) => void): void {
    if (!this.open.has(id) || !this.handle()) return;
    this.guard(() => work(this.exports(), this.handle()));
  }
}
