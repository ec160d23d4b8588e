// Writing the files of a package into the output folder through the host.
// Text and small files travel whole in one write_file; a large file goes in
// pieces through an open write that the host finishes under the final name
// only once every piece has arrived, so a failed build leaves no partial file.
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

// Blobs up to this size are written whole; larger ones in appends of this size.
export const pieceSize = 6 * 1024 * 1024;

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

function joined(pieces: Uint8Array[], size: number): Uint8Array {
  if (pieces.length === 1) return pieces[0];
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

// Writes the concatenated pieces: whole when they stay within pieceSize,
// otherwise through an open write that is committed at the end or discarded.
export async function writePackagePieces(
  relative: string, pieces: AsyncIterable<Uint8Array>, progress?: (written: number) => void,
): Promise<void> {
  let pending: Uint8Array[] = [];
  let pendingSize = 0;
  let written = 0;
  let handle: string | null = null;
  const flush = async () => {
    const path = outputPath(relative);
    if (handle === null) handle = String(await hostWrite(relative, () => invoke("write_file_open", { path })));
    const open = handle;
    const dataBase64 = encodeBase64(joined(pending, pendingSize));
    written += pendingSize;
    pending = [];
    pendingSize = 0;
    await hostWrite(relative, () => invoke("write_file_append", { handle: open, dataBase64 }));
    progress?.(written);
  };
  try {
    for await (const piece of pieces) {
      pending.push(piece);
      pendingSize += piece.length;
      if (pendingSize >= pieceSize) await flush();
    }
    if (handle === null) {
      const path = outputPath(relative);
      const dataBase64 = encodeBase64(joined(pending, pendingSize));
      await hostWrite(relative, () => invoke("write_file", { path, dataBase64 }));
      return;
    }
    if (pendingSize > 0) await flush();
    const open: string = handle;
    await hostWrite(relative, () => invoke("write_file_commit", { handle: open }));
  } catch (failure) {
    const open = handle;
    if (open !== null) await invoke("write_file_discard", { handle: open }).catch(() => undefined);
    throw failure;
  }
}

async function* blobPieces(blob: Blob): AsyncGenerator<Uint8Array> {
  for (let offset = 0; offset < blob.size; offset += pieceSize) {
    yield new Uint8Array(await blob.slice(offset, offset + pieceSize).arrayBuffer());
  }
}

async function* textPieces(texts: AsyncIterable<string>): AsyncGenerator<Uint8Array> {
  const encoder = new TextEncoder();
  for await (const text of texts) yield encoder.encode(text);
}

async function* onePiece(bytes: Uint8Array): AsyncGenerator<Uint8Array> {
  yield bytes;
}

export type PackageData = string | Uint8Array | Blob;

export function writePackageFile(relative: string, data: PackageData, progress?: FileProgress): Promise<void> {
  if (data instanceof Blob) {
    const size = data.size;
    return writePackagePieces(relative, blobPieces(data), progress && ((written) => progress(written / size)));
  }
  const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
  return writePackagePieces(relative, onePiece(bytes));
}

export function writePackageText(relative: string, texts: AsyncIterable<string>): Promise<void> {
  return writePackagePieces(relative, textPieces(texts));
}
