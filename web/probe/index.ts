export { probeFlv, hasWebCodecsH264, scanFlvTags, videoCodecName, audioFormatName, probeReasons } from "./flv-probe";
export type { FlvProbeResult, FlvCodecIds } from "./flv-probe";
export { readMediaHead, mediaHeadErrorText, DEFAULT_HEAD_BYTES } from "./media-head";
export { makeFlvSample } from "./flv-sample";
