// A small reader for the SWF container and the ABC blocks inside it, enough to
// check what a compiled movie holds: header, tags, constant pools, classes and
// the calls each method body makes. Every read goes through ByteReader, which
// throws on a read past the end instead of returning garbage.
import { inflateSync } from "node:zlib";

export class ByteReader {
  pos = 0;
  constructor(readonly bytes: Uint8Array) {}

  get remaining(): number {
    return this.bytes.length - this.pos;
  }

  private need(n: number): void {
    if (n > this.remaining) throw new Error(`read of ${n} bytes at ${this.pos} runs past the end`);
  }

  u8(): number {
    this.need(1);
    return this.bytes[this.pos++];
  }

  u16(): number {
    return this.u8() | (this.u8() << 8);
  }

  u32(): number {
    return (this.u16() | (this.u16() << 16)) >>> 0;
  }

  s24(): number {
    const v = this.u8() | (this.u8() << 8) | (this.u8() << 16);
    return v & 0x800000 ? v - 0x1000000 : v;
  }

  // Variable-length integer of the ABC format: 7 bits a byte, at most 5 bytes.
  u30(): number {
    let value = 0;
    for (let i = 0; i < 5; i++) {
      const b = this.u8();
      value += (b & 0x7f) * 2 ** (7 * i);
      if (!(b & 0x80)) break;
    }
    return value;
  }

  s32(): number {
    return this.u30() | 0;
  }

  d64(): number {
    this.need(8);
    const view = new DataView(this.bytes.buffer, this.bytes.byteOffset + this.pos, 8);
    this.pos += 8;
    return view.getFloat64(0, true);
  }

  take(n: number): Uint8Array {
    this.need(n);
    const out = this.bytes.subarray(this.pos, this.pos + n);
    this.pos += n;
    return out;
  }

  cstring(): string {
    const end = this.bytes.indexOf(0, this.pos);
    if (end < 0) throw new Error("unterminated string");
    const text = new TextDecoder().decode(this.bytes.subarray(this.pos, end));
    this.pos = end + 1;
    return text;
  }
}

export interface SwfHeader {
  signature: string;
  version: number;
  fileLength: number;
  width: number;
  height: number;
  frameRate: number;
  frameCount: number;
}

export interface SwfTag {
  code: number;
  body: Uint8Array;
}

export interface Swf {
  header: SwfHeader;
  tags: SwfTag[];
}

export const Tag = {
  End: 0,
  ShowFrame: 1,
  SetBackgroundColor: 9,
  FileAttributes: 69,
  SymbolClass: 76,
  DoABC: 82,
} as const;

function readRect(r: ByteReader): { width: number; height: number } {
  let acc = 0;
  let bitsLeft = 0;
  const bits = (n: number): number => {
    let v = 0;
    for (let i = 0; i < n; i++) {
      if (bitsLeft === 0) {
        acc = r.u8();
        bitsLeft = 8;
      }
      bitsLeft--;
      v = (v << 1) | ((acc >> bitsLeft) & 1);
    }
    return v;
  };
  const signed = (n: number): number => {
    const v = bits(n);
    return n > 0 && v & (1 << (n - 1)) ? v - (1 << n) : v;
  };
  const n = bits(5);
  const [xMin, xMax, yMin, yMax] = [signed(n), signed(n), signed(n), signed(n)];
  return { width: (xMax - xMin) / 20, height: (yMax - yMin) / 20 };
}

export function readSwf(file: Uint8Array): Swf {
  const head = new ByteReader(file);
  const signature = String.fromCharCode(head.u8(), head.u8(), head.u8());
  const version = head.u8();
  const fileLength = head.u32();
  let rest: Uint8Array;
  if (signature === "CWS") rest = new Uint8Array(inflateSync(file.subarray(8)));
  else if (signature === "FWS") rest = file.subarray(8);
  else throw new Error(`not a SWF file: ${signature}`);
  if (rest.length + 8 !== fileLength) throw new Error(`length field ${fileLength} but ${rest.length + 8} bytes`);

  const r = new ByteReader(rest);
  const { width, height } = readRect(r);
  const frameRate = r.u16() / 256;
  const frameCount = r.u16();
  const tags: SwfTag[] = [];
  while (r.remaining > 0) {
    const codeAndLength = r.u16();
    const code = codeAndLength >> 6;
    let length = codeAndLength & 0x3f;
    if (length === 0x3f) length = r.u32();
    tags.push({ code, body: r.take(length) });
    if (code === Tag.End) break;
  }
  return { header: { signature, version, fileLength, width, height, frameRate, frameCount }, tags };
}

export function readSymbolClass(body: Uint8Array): Map<number, string> {
  const r = new ByteReader(body);
  const symbols = new Map<number, string>();
  for (let n = r.u16(); n > 0; n--) {
    const id = r.u16();
    symbols.set(id, r.cstring());
  }
  return symbols;
}

/** The ABC block of a DoABC tag: its flags, name and the bytes after them. */
export function readDoAbc(body: Uint8Array): { flags: number; name: string; abc: Uint8Array } {
  const r = new ByteReader(body);
  const flags = r.u32();
  const name = r.cstring();
  return { flags, name, abc: r.take(r.remaining) };
}
