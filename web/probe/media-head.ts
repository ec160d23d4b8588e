// Reads the first bytes of a media address with one ranged GET. Servers that
// ignore the range send the whole file; all of it is taken.

export const DEFAULT_HEAD_BYTES = 262144;

import { mediaHeadErrorText } from "./messages";

export { mediaHeadErrorText };

export async function readMediaHead(url: string, byteCount: number = DEFAULT_HEAD_BYTES): Promise<Uint8Array> {
  const response = await fetch(url, { headers: { Range: `bytes=0-${byteCount - 1}` } });
  if (!response.ok) throw new Error(mediaHeadErrorText(response.status));
  return new Uint8Array(await response.arrayBuffer());
}
