// Builds the smallest FLV that carries a codec choice: one key-frame video tag
// and, when asked, one audio tag. The compatibility page probes these.

const FLV_TAG_AUDIO = 8;
const FLV_TAG_VIDEO = 9;

function flvTag(type: number, body: number[]): number[] {
  const size = body.length;
  const previousTagSize = 11 + size;
  return [
    type, (size >> 16) & 0xff, (size >> 8) & 0xff, size & 0xff,
    0, 0, 0, // timestamp
    0, // timestamp extension
    0, 0, 0, // stream id
    ...body,
    (previousTagSize >>> 24) & 0xff, (previousTagSize >> 16) & 0xff, (previousTagSize >> 8) & 0xff, previousTagSize & 0xff,
  ];
}

export function makeFlvSample(videoCodecId: number, audioFormatId?: number): Uint8Array {
  const hasAudio = typeof audioFormatId === "number";
  const header = [0x46, 0x4c, 0x56, 0x01, hasAudio ? 0x05 : 0x01, 0, 0, 0, 9, 0, 0, 0, 0];
  // Frame type 1 (key frame) in the high nibble.
  const video = flvTag(FLV_TAG_VIDEO, [0x10 | (videoCodecId & 0x0f), 0x00, 0x00, 0x00, 0x01]);
  // Rate index 0, 16-bit samples, mono.
  const audio = hasAudio ? flvTag(FLV_TAG_AUDIO, [((audioFormatId << 4) | 0x02) & 0xff, 0x00]) : [];
  return Uint8Array.from([...header, ...video, ...audio]);
}
