// The local bytes table of a player package: the files a page opened from
// disk cannot read itself (SWF, FLV, F4V and the compressed runtime), held as
// base64 in runtime/local-bytes.js and served by the page's boot script.

// 24576 is a multiple of 3, so the slices' base64 texts join into the base64 of the whole.
const tableSlice = 24576;

export function isEmbeddable(name: string): boolean {
  return /\.(swf|flv|f4v)$/i.test(name);
}

function sliceToBase64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode.apply(null, bytes as unknown as number[]));
}

export function encodeBase64Chunks(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let offset = 0; offset < bytes.length; offset += tableSlice) {
    parts.push(sliceToBase64(bytes.subarray(offset, offset + tableSlice)));
  }
  return parts.join("");
}

export interface LocalBytesEntry {
  key: string;
  base64: string;
}

const scriptOpening = "window.BRELVIN_BYTES={";
const scriptClosing = "};";

export function localBytesScript(table: readonly LocalBytesEntry[]): string {
  return scriptOpening + table.map((entry) => `${JSON.stringify(entry.key)}:${JSON.stringify(entry.base64)}`).join(",") +
    scriptClosing;
}

// The same script for entries still held as blobs: its text comes out piece by
// piece, each blob read and encoded a slice at a time, so a large movie is
// never in page memory whole, neither as bytes nor as base64.
export interface LocalBlobEntry {
  key: string;
  blob: Blob;
}

// A multiple of the table slice: 3 MiB of bytes, 4 MiB of base64 per piece.
const blobPiece = tableSlice * 128;

export async function* localBytesPieces(table: readonly LocalBlobEntry[]): AsyncGenerator<string> {
  yield scriptOpening;
  for (const [index, entry] of table.entries()) {
    yield `${index > 0 ? "," : ""}${JSON.stringify(entry.key)}:"`;
    for (let offset = 0; offset < entry.blob.size; offset += blobPiece) {
      const bytes = new Uint8Array(await entry.blob.slice(offset, offset + blobPiece).arrayBuffer());
      yield encodeBase64Chunks(bytes);
    }
    yield '"';
  }
  yield scriptClosing;
}
