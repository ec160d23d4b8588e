#!/usr/bin/env node
// Draws the product icon (256 x 256 RGBA) and writes it as a Windows icon for
// the pages and as raw RGBA for the host's window icon.
//   node make-icon.mjs ICO_OUT RGBA_OUT
import { writeFileSync, mkdirSync } from "node:fs";
import { dirname } from "node:path";
import { deflateSync } from "node:zlib";

const SIZE = 256;

// Signed distance helpers, in pixels; negative inside.
const roundedBox = (x, y, half, radius) => {
  const qx = Math.abs(x) - half + radius, qy = Math.abs(y) - half + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
};
const triangle = (x, y) => {
  // Play triangle pointing right, centred slightly right of the middle.
  const pts = [[-34, -52], [62, 0], [-34, 52]];
  let inside = true, best = Infinity;
  for (let i = 0; i < 3; i++) {
    const [ax, ay] = pts[i], [bx, by] = pts[(i + 1) % 3];
    const ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
    const t = Math.max(0, Math.min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)));
    best = Math.min(best, Math.hypot(wx - ex * t, wy - ey * t));
    if (ex * wy - ey * wx < 0) inside = false;
  }
  return inside ? -best : best;
};
const coverage = (d) => Math.max(0, Math.min(1, 0.5 - d));

function draw() {
  const px = new Uint8Array(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      const cx = x + 0.5 - SIZE / 2, cy = y + 0.5 - SIZE / 2;
      const box = coverage(roundedBox(cx, cy, 120, 44));
      const t = (x + y) / (2 * SIZE);
      // Deep red to amber diagonal ground.
      let r = 200 + 40 * t, g = 30 + 110 * t, b = 40 + 10 * t;
      const play = coverage(triangle(cx, cy));
      r += (255 - r) * play; g += (248 - g) * play; b += (235 - b) * play;
      const i = (y * SIZE + x) * 4;
      px[i] = r; px[i + 1] = g; px[i + 2] = b; px[i + 3] = Math.round(255 * box);
    }
  }
  return px;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(rgba) {
  const raw = Buffer.alloc(SIZE * (SIZE * 4 + 1));
  for (let y = 0; y < SIZE; y++) Buffer.from(rgba.subarray(y * SIZE * 4, (y + 1) * SIZE * 4)).copy(raw, y * (SIZE * 4 + 1) + 1);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(SIZE, 0); ihdr.writeUInt32BE(SIZE, 4); ihdr[8] = 8; ihdr[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}
// An icon file with one 256 x 256 image stored as PNG.
function ico(pngBytes) {
  const head = Buffer.alloc(22);
  head.writeUInt16LE(0, 0); head.writeUInt16LE(1, 2); head.writeUInt16LE(1, 4);
  head[6] = 0; head[7] = 0; // 0 means 256
  head.writeUInt16LE(1, 10); head.writeUInt16LE(32, 12);
  head.writeUInt32LE(pngBytes.length, 14); head.writeUInt32LE(22, 18);
  return Buffer.concat([head, pngBytes]);
}

const [icoOut, rgbaOut] = process.argv.slice(2);
const rgba = draw();
for (const f of [icoOut, rgbaOut]) mkdirSync(dirname(f), { recursive: true });
writeFileSync(icoOut, ico(png(rgba)));
writeFileSync(rgbaOut, rgba);
