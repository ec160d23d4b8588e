// Reading a whole local file in slices, so that a large one reports how far
// it has come instead of leaving the page silent until the last byte.

// Files up to this size are read in one go, without progress.
export const quietReadBytes = 4 * 1024 * 1024;
const sliceBytes = 4 * 1024 * 1024;

export async function readWholeFile(file: Blob, progress: (percent: number) => void): Promise<Uint8Array> {
  if (file.size <= quietReadBytes) return new Uint8Array(await file.arrayBuffer());
  const bytes = new Uint8Array(file.size);
  for (let offset = 0; offset < file.size; offset += sliceBytes) {
    const slice = new Uint8Array(await file.slice(offset, offset + sliceBytes).arrayBuffer());
    bytes.set(slice, offset);
    progress(Math.floor(((offset + slice.length) * 100) / file.size));
  }
  return bytes;
}
