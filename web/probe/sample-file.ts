// The FLV sample of the page tree: H.263 video with MP3 audio, 50 bytes.
import { makeFlvSample } from "./flv-sample";

export default function sampleFile(): Uint8Array {
  return makeFlvSample(2, 2);
}
