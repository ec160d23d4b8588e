// Classifies a media file from its first bytes: can the FLV shell movie try
// it, and if not, which conversion does the user need.
import { probeReasons } from "./messages";

export { probeReasons };

export interface FlvProbeResult {
  kind: "flv" | "f4v" | "unknown";
  video?: string;
  audio?: string;
  videoCodecId?: number;
  audioCodecId?: number;
  h264: boolean;
  webCodecsH264: boolean;
  canPreview: boolean;
  reason: string;
}

const VIDEO_CODEC_NAMES: Record<number, string> = {
  2: "H.263", 3: "Screen", 4: "VP6", 5: "VP6A", 6: "Screen2", 7: "H.264",
};
const AUDIO_FORMAT_NAMES: Record<number, string> = {
  0: "PCM", 1: "ADPCM", 2: "MP3", 4: "Nellymoser16", 5: "Nellymoser8", 6: "Nellymoser", 10: "AAC", 11: "Speex",
};
// What the shell movie's decoders handle: Sorenson H.263, VP6 (with and
// without alpha) and H.264; MP3, the Nellymoser family and AAC.
const SHELL_VIDEO_CODECS = new Set([2, 4, 5, 7]);
const SHELL_AUDIO_FORMATS = new Set([2, 4, 5, 6, 10]);

const H264_CODEC_ID = 7;
const FLV_TAG_AUDIO = 8;
const FLV_TAG_VIDEO = 9;
const FLV_FIRST_TAG_OFFSET = 13;
const FLV_TAG_HEADER_SIZE = 11;
const FLV_PREVIOUS_TAG_SIZE = 4;
// The first codec-carrying tags follow the script tag within a handful of
// tags in every muxer we know; 40 bounds the walk on hostile input.
const MAX_TAGS_WALKED = 40;

export function videoCodecName(id: number): string {
  return VIDEO_CODEC_NAMES[id] ?? `video:${id}`;
}

export function audioFormatName(id: number): string {
  return AUDIO_FORMAT_NAMES[id] ?? `audio:${id}`;
}

export interface FlvCodecIds {
  videoCodecId?: number;
  audioCodecId?: number;
}

// Walks the tag chain from the fixed first-tag offset (the header-length field
// is not trusted) and takes the first video codec id and audio format id. A tag
// whose data runs past the bytes at hand is not read.
export function scanFlvTags(bytes: Uint8Array): FlvCodecIds {
  const ids: FlvCodecIds = {};
  let offset = FLV_FIRST_TAG_OFFSET;
  for (let walked = 0; walked < MAX_TAGS_WALKED && offset + FLV_TAG_HEADER_SIZE < bytes.length; walked++) {
    const type = bytes[offset];
    const size = (bytes[offset + 1] << 16) | (bytes[offset + 2] << 8) | bytes[offset + 3];
    const dataStart = offset + FLV_TAG_HEADER_SIZE;
    if (size === 0 || dataStart + size > bytes.length) break;
    if (type === FLV_TAG_VIDEO && ids.videoCodecId === undefined) ids.videoCodecId = bytes[dataStart] & 0x0f;
    if (type === FLV_TAG_AUDIO && ids.audioCodecId === undefined) ids.audioCodecId = bytes[dataStart] >> 4;
    offset = dataStart + size + FLV_PREVIOUS_TAG_SIZE;
    if (ids.videoCodecId !== undefined && ids.audioCodecId !== undefined) break;
  }
  return ids;
}

// H.264 FLV goes through the runtime's WebCodecs decoder; Constrained Baseline
// level 3.0 is the profile every H.264 decoder that exists at all supports.
export async function hasWebCodecsH264(): Promise<boolean> {
  try {
    const decoder = (globalThis as { VideoDecoder?: { isConfigSupported?: (c: { codec: string }) => Promise<{ supported?: boolean }> } }).VideoDecoder;
    if (!decoder || typeof decoder.isConfigSupported !== "function") return false;
    const answer = await decoder.isConfigSupported({ codec: "avc1.42E01E" });
    return answer?.supported === true;
  } catch {
    return false;
  }
}

function asBytes(input: Uint8Array | ArrayBuffer | null | undefined): Uint8Array {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  return new Uint8Array(0);
}

function readsAscii(bytes: Uint8Array, offset: number, text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    if (bytes[offset + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

// Never fails: short, empty or foreign bytes give an "unknown" verdict.
export async function probeFlv(head: Uint8Array | ArrayBuffer, webCodecsH264?: boolean): Promise<FlvProbeResult> {
  const webCodecs = typeof webCodecsH264 === "boolean" ? webCodecsH264 : await hasWebCodecsH264();
  const bytes = asBytes(head);
  // Any ISO media file (MP4 included) lands here; the shell tries it first.
  if (bytes.length >= 8 && readsAscii(bytes, 4, "ftyp")) {
    return { kind: "f4v", h264: true, webCodecsH264: webCodecs, canPreview: true, reason: probeReasons.f4v };
  }
  if (bytes.length < 9 || !readsAscii(bytes, 0, "FLV")) {
    return { kind: "unknown", h264: false, webCodecsH264: webCodecs, canPreview: false, reason: probeReasons.notFlv };
  }
  const { videoCodecId, audioCodecId } = scanFlvTags(bytes);
  // Built field by field so that the JSON form keeps the documented order.
  const found = { kind: "flv" } as FlvProbeResult;
  if (videoCodecId !== undefined) found.video = videoCodecName(videoCodecId);
  if (audioCodecId !== undefined) found.audio = audioFormatName(audioCodecId);
  if (videoCodecId !== undefined) found.videoCodecId = videoCodecId;
  if (audioCodecId !== undefined) found.audioCodecId = audioCodecId;
  found.h264 = videoCodecId === H264_CODEC_ID;
  found.webCodecsH264 = webCodecs;
  if (videoCodecId !== undefined && !SHELL_VIDEO_CODECS.has(videoCodecId)) {
    return verdict(found, false, found.video + probeReasons.videoSuffix);
  }
  if (audioCodecId !== undefined && !SHELL_AUDIO_FORMATS.has(audioCodecId)) {
    return verdict(found, false, found.audio + probeReasons.audioSuffix);
  }
  if (videoCodecId === H264_CODEC_ID && !webCodecs) return verdict(found, false, probeReasons.h264NeedsWebCodecs);
  return verdict(found, true, probeReasons.canTry);
}

function verdict(partial: FlvProbeResult, canPreview: boolean, reason: string): FlvProbeResult {
  partial.canPreview = canPreview;
  partial.reason = reason;
  return partial;
}
