// Writing the files of a package into the output folder through the host.
// Text and small files travel whole in one write_file; a large file goes in
// pieces of raw bytes through an open write that the host finishes under the
// final name only once every piece has arrived, so a failed build leaves no
// partial file.
import { hasHost, invoke } from "./bridge";
import { lookupText } from "./i18n";
import { page } from "./state";

// 16384 bytes become one piece of the byte string handed to the encoder.
const stringSlice = 16384;

export function encodeBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let offset = 0; offset < bytes.length; offset += stringSlice) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(offset, offset + stringSlice) as unknown as number[]));
  }
  return btoa(parts.join(""));
}

export function joinOutputPath(folder: string, relative: string): string {
  const separator = folder.includes("\\") ? "\\" : "/";
  return folder.replace(/[\\/]+$/, "") + separator + relative.split("/").join(separator);
}

// Files up to this size are written whole, as base64 in one write_file;
// larger ones as raw bytes in appends of pieceSize (larger pieces save few
// round trips and cost the page more memory).
export const wholeFileSize = 1024 * 1024;
export const pieceSize = 4 * 1024 * 1024;

export type FileProgress = (fraction: number) => void;

function outputPath(relative: string): string {
  if (!hasHost() || !page.outputFolder) throw new Error(lookupText("output.need"));
  return joinOutputPath(page.outputFolder, relative);
}

// A host failure names the file it happened to.
async function hostWrite<T>(relative: string, command: () => Promise<T>): Promise<T> {
  try {
    return await command();
  } catch (failure) {
    throw lookupText("status.writeFailed", relative, failure instanceof Error ? failure.message : String(failure));
  }
}

// Writes the concatenated pieces (each at most about pieceSize): one
// write_file for a single small piece, else an open write whose appends carry
// raw bytes, committed at the end or discarded on failure. The next piece is read
// while the host takes the last, so at most two are in the page at once.
export async function writePackagePieces(
  relative: string, pieces: AsyncIterable<Uint8Array>, progress?: (written: number) => void,
): Promise<void> {
  const iterator = pieces[Symbol.asyncIterator]();
  const readNext = async (): Promise<Uint8Array | null> => {
    const next = await iterator.next();
    return next.done ? null : next.value;
  };
  let current = await readNext();
  let next = current && (await readNext());
  const path = outputPath(relative);
  if (!next && (current?.length ?? 0) <= wholeFileSize) {
    const dataBase64 = encodeBase64(current ?? new Uint8Array(0));
    await hostWrite(relative, () => invoke("write_file", { path, dataBase64 }));
    return;
  }
  const handle = String(await hostWrite(relative, () => invoke("write_file_open", { path })));
  let written = 0;
  try {
    while (current) {
      const after: Promise<Uint8Array | null> = next ? readNext() : Promise.resolve(null);
      after.catch(() => undefined); // reported by the await below unless the append failed first
      const bytes: Uint8Array = current;
      await hostWrite(relative, () => invoke("write_file_append", { handle }, bytes));
      written += bytes.length;
      progress?.(written);
      current = next;
      next = await after;
    }
    await hostWrite(relative, () => invoke("write_file_commit", { handle }));
  } catch (failure) {
    await invoke("write_file_discard", { handle }).catch(() => undefined);
    throw failure;
  }
}

async function* blobPieces(blob: Blob): AsyncGenerator<Uint8Array> {
  for (let offset = 0; offset < blob.size; offset += pieceSize) {
    yield new Uint8Array(await blob.slice(offset, offset + pieceSize).arrayBuffer());
  }
}

// Texts gathered into pieces of about pieceSize characters, as UTF-8.
async function* textPieces(texts: AsyncIterable<string>): AsyncGenerator<Uint8Array> {
  const encoder = new TextEncoder();
  let batch: string[] = [];
  let size = 0;
  for await (const text of texts) {
    batch.push(text);
    size += text.length;
    if (size >= pieceSize) {
      yield encoder.encode(batch.join(""));
      batch = [];
      size = 0;
    }
  }
  if (batch.length) yield encoder.encode(batch.join(""));
}

export type PackageData = string | Uint8Array | Blob;

export async function writePackageFile(relative: string, data: PackageData, progress?: FileProgress): Promise<void> {
  if (data instanceof Blob && data.size > wholeFileSize) {
    const size = data.size;
    return writePackagePieces(relative, blobPieces(data), progress && ((written) => progress(written / size)));
  }
  const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer())
    : typeof data === "string" ? new TextEncoder().encode(data) : data;
  const path = outputPath(relative);
  const dataBase64 = encodeBase64(bytes);
  await hostWrite(relative, () => invoke("write_file", { path, dataBase64 }));
}

export function writePackageText(relative: string, texts: AsyncIterable<string>): Promise<void> {
  return writePackagePieces(relative, textPieces(texts));
}
