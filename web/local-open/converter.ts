// Converts local videos the web view cannot play into H.264/AAC MP4, inside the
// page, with ffmpeg.wasm running in its own worker. One converter serves the
// whole page; it is made on the first conversion and kept until the page closes.
import { FFmpeg } from "@ffmpeg/ffmpeg";

export type ConverterLog = (line: string) => void;

import { convertFailedText, notVideoDataText } from "./messages";

export { convertFailedText, notVideoDataText };

// Folder of the converter core's ES module build. By default the copy of the
// core served with the pages, so conversion needs no network.
let coreAddress = new URL("./ffmpeg-core/", import.meta.url).href;

export function converterCoreAddress(): string {
  return coreAddress;
}

export function setConverterCoreAddress(address: string): void {
  coreAddress = address.endsWith("/") ? address : `${address}/`;
}

// The worker script ships beside this module in assets/.
const workerAddress = new URL("./worker-lPYB70QI.js", import.meta.url).href;

const inputExtensions = [".flv", ".f4v", ".mp4", ".webm", ".mov", ".m4v", ".3gp", ".3g2", ".mkv", ".avi", ".wmv"];

export function inputExtension(name: string): string {
  const lower = name.toLowerCase();
  return inputExtensions.find((ext) => lower.endsWith(ext)) ?? ".flv";
}

export function conversionArguments(inputName: string): string[] {
  return [
    "-i", inputName,
    "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
    "-c:a", "aac",
    "-movflags", "+faststart",
    "output.mp4",
  ];
}

// Downloaded whole, status not looked at: a bad answer fails in the worker.
async function objectAddress(address: string, type: string): Promise<string> {
  const bytes = await (await fetch(address)).arrayBuffer();
  return URL.createObjectURL(new Blob([bytes], { type }));
}

let shared: FFmpeg | null = null;

async function sharedConverter(onLog?: ConverterLog): Promise<FFmpeg> {
  if (shared) return shared;
  const converter = new FFmpeg();
  if (onLog) converter.on("log", (record) => onLog(record.message));
  const coreURL = await objectAddress(new URL("ffmpeg-core.js", coreAddress).href, "text/javascript");
  const wasmURL = await objectAddress(new URL("ffmpeg-core.wasm", coreAddress).href, "application/wasm");
  try {
    await converter.load({ coreURL, wasmURL, classWorkerURL: workerAddress });
  } catch (failure) {
    // A half-made converter would keep its worker alive for nothing.
    converter.terminate();
    URL.revokeObjectURL(coreURL);
    URL.revokeObjectURL(wasmURL);
    throw failure;
  }
  shared = converter;
  return converter;
}

async function convertNow(source: Blob, name: string, onLog?: ConverterLog): Promise<Blob> {
  const converter = await sharedConverter(onLog);
  const input = `input${inputExtension(name)}`;
  try {
    await converter.writeFile(input, new Uint8Array(await source.arrayBuffer()));
    const exitCode = await converter.exec(conversionArguments(input));
    if (exitCode !== 0) throw new Error(convertFailedText);
    const output = await converter.readFile("output.mp4");
    if (typeof output === "string") throw new Error(notVideoDataText);
    await converter.deleteFile(input);
    await converter.deleteFile("output.mp4");
    return new Blob([output as Uint8Array<ArrayBuffer>], { type: "video/mp4" });
  } catch (failure) {
    // A failed source would otherwise stay in the worker's memory until a
    // later conversion happens to overwrite it; either file may be missing.
    await converter.deleteFile(input).catch(() => undefined);
    await converter.deleteFile("output.mp4").catch(() => undefined);
    throw failure;
  }
}

// The converter works on fixed file names, so it runs one conversion at a
// time; requests made meanwhile wait their turn in the order they came.
let queueTail: Promise<unknown> = Promise.resolve();

export function convertToMp4(source: Blob, name: string, onLog?: ConverterLog): Promise<Blob> {
  const turn = queueTail.then(() => convertNow(source, name, onLog));
  queueTail = turn.catch(() => undefined);
  return turn;
}
