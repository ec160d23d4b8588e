// Values crossing to and from the movie (ExternalInterface), in the module's
// byte form: a kind byte (0 undefined, 1 null, 2 boolean, 3 number, 4 string)
// and its payload, little-endian.
const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder();

function encodeValue(v: unknown): Uint8Array {
  if (v === undefined) return new Uint8Array([0]);
  if (v === null) return new Uint8Array([1]);
  if (typeof v === "boolean") return new Uint8Array([2, v ? 1 : 0]);
  if (typeof v === "number") {
    const b = new Uint8Array(9);
    b[0] = 3;
    new DataView(b.buffer).setFloat64(1, v, true);
    return b;
  }
  const s = utf8.encode(String(v));
  const b = new Uint8Array(5 + s.length);
  b[0] = 4;
  new DataView(b.buffer).setUint32(1, s.length, true);
  b.set(s, 5);
  return b;
}

export function encodeValues(values: readonly unknown[]): Uint8Array {
  const parts = values.map(encodeValue);
  const out = new Uint8Array(parts.reduce((size, b) => size + b.length, 0));
  let at = 0;
  for (const b of parts) {
    out.set(b, at);
    at += b.length;
  }
  return out;
}

// Stops at the first unknown kind byte.
export function decodeValues(bytes: Uint8Array): unknown[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out: unknown[] = [];
  let p = 0;
  while (p < bytes.length) {
    const kind = bytes[p++];
    if (kind === 0) out.push(undefined);
    else if (kind === 1) out.push(null);
    else if (kind === 2) out.push(bytes[p++] !== 0);
    else if (kind === 3) {
      out.push(view.getFloat64(p, true));
      p += 8;
    } else if (kind === 4) {
      const n = view.getUint32(p, true);
      out.push(utf8Decoder.decode(bytes.subarray(p + 4, p + 4 + n)));
      p += 4 + n;
    } else break;
  }
  return out;
}
