// The local-open module shared by both builder pages: the in-page converter
// and the pieces of a player package.
export {
  convertToMp4,
  converterCoreAddress,
  setConverterCoreAddress,
  convertFailedText,
  notVideoDataText,
  inputExtension,
  conversionArguments,
} from "./converter";
export type { ConverterLog } from "./converter";
export { bootScript } from "./boot-script";
export { encodeBase64Chunks, isEmbeddable, localBytesPieces, localBytesScript } from "./local-bytes";
export type { LocalBlobEntry, LocalBytesEntry } from "./local-bytes";
export { mediaPath, packageAddress } from "./package-paths";
export { htaccessText, inlineJson, pageStyle, playerHtml } from "./package-page";
export type { PlayerSize } from "./package-page";
export { fallbackRuntimeNames, fetchRuntimeNames, gzipBlob, packedRuntimeKey } from "./runtime-files";
