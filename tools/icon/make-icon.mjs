#!/usr/bin/env node
// Draws the product icon, a white play triangle on a blue rounded square, and
// writes it as a Windows icon for the pages, as raw 256 x 256 RGBA for the
// host's window icon and, for the desktop, as a hicolor icon theme folder
// (PNG at each size, drawn at that size, and the same drawing as SVG).
//   node make-icon.mjs ICO_OUT RGBA_OUT THEME_DIR
import { writeFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { deflateSync } from "node:zlib";

const SIZE = 256;
const THEME_SIZES = [16, 22, 24, 32, 48, 64, 128, 256];

// The drawing on the 256-unit grid: the square's half side and corner radius,
// the triangle's corners about the centre, and the ground's two blues.
const BOX_HALF = 120, BOX_RADIUS = 44;
const TRIANGLE = [[-34, -52], [62, 0], [-34, 52]];
const GROUND_FROM = [96, 165, 250], GROUND_TO = [29, 78, 216];
const MARK = [255, 255, 255];

// Signed distance helpers, in pixels; negative inside.
const roundedBox = (x, y, half, radius) => {
  const qx = Math.abs(x) - half + radius, qy = Math.abs(y) - half + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
};
const triangle = (x, y) => {
  // Play triangle pointing right, centred slightly right of the middle.
  const pts = TRIANGLE;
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

// Drawn at its own size, so small icons stay sharp: distances are measured
// on the 256-unit grid and scaled back to pixels for the edge coverage.
function draw(size) {
  const unit = SIZE / size;
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const cx = (x + 0.5) * unit - SIZE / 2, cy = (y + 0.5) * unit - SIZE / 2;
      const box = coverage(roundedBox(cx, cy, BOX_HALF, BOX_RADIUS) / unit);
      const play = coverage(triangle(cx, cy) / unit);
      // Light to deep blue from the top left corner to the bottom right.
      const t = (x + y + 1) / (2 * size);
      const i = (y * size + x) * 4;
      for (let c = 0; c < 3; c++) {
        const ground = GROUND_FROM[c] + (GROUND_TO[c] - GROUND_FROM[c]) * t;
        px[i + c] = Math.round(ground + (MARK[c] - ground) * play);
      }
      px[i + 3] = Math.round(255 * box);
    }
  }
  return px;
}

const hex = (rgb) => "#" + rgb.map((c) => c.toString(16).padStart(2, "0")).join("");
function svg() {
  const low = SIZE / 2 - BOX_HALF, side = 2 * BOX_HALF;
  const points = TRIANGLE.map(([x, y]) => `${x + SIZE / 2},${y + SIZE / 2}`).join(" ");
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${SIZE}" height="${SIZE}" viewBox="0 0 ${SIZE} ${SIZE}">
  <defs>
    <linearGradient id="ground" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="${hex(GROUND_FROM)}"/>
      <stop offset="1" stop-color="${hex(GROUND_TO)}"/>
    </linearGradient>
  </defs>
  <rect x="${low}" y="${low}" width="${side}" height="${side}" rx="${BOX_RADIUS}" fill="url(#ground)"/>
  <polygon points="${points}" fill="${hex(MARK)}"/>
</svg>
`;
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
function png(rgba, size) {
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) Buffer.from(rgba.subarray(y * size * 4, (y + 1) * size * 4)).copy(raw, y * (size * 4 + 1) + 1);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4); ihdr[8] = 8; ihdr[9] = 6;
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

const [icoOut, rgbaOut, themeDir] = process.argv.slice(2);
const rgba = draw(SIZE);
for (const f of [icoOut, rgbaOut]) mkdirSync(dirname(f), { recursive: true });
writeFileSync(icoOut, ico(png(rgba, SIZE)));
writeFileSync(rgbaOut, rgba);
for (const size of THEME_SIZES) {
  const folder = join(themeDir, `${size}x${size}`, "apps");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "vantreo.png"), png(size === SIZE ? rgba : draw(size), size));
}
mkdirSync(join(themeDir, "scalable", "apps"), { recursive: true });
writeFileSync(join(themeDir, "scalable", "apps", "vantreo.svg"), svg());
