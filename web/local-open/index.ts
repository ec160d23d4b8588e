// The local-open module shared by both builder pages: the in-page converter
// (and the package-building functions beside it).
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
