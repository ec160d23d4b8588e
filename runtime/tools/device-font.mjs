// Writes the device font tables of the runtime core from a TrueType file:
// the glyphs of printable ASCII and Latin-1, outlines scaled to a 1024-unit em
// with y pointing down.
//   node device-font.mjs FONT.ttf OUT.inc
import { readFileSync, writeFileSync } from 'node:fs';

const [fontPath, outPath] = process.argv.slice(2);
const buf = readFileSync(fontPath);

function tables() {
  const count = buf.readUInt16BE(4);
  const out = {};
  for (let i = 0; i < count; i++) {
    const rec = 12 + i * 16;
    out[buf.toString('latin1', rec, rec + 4)] = buf.readUInt32BE(rec + 8);
  }
  return out;
}
const t = tables();
const unitsPerEm = buf.readUInt16BE(t.head + 18);
const indexToLoc = buf.readInt16BE(t.head + 50);
const ascent = buf.readInt16BE(t.hhea + 4);
const descent = -buf.readInt16BE(t.hhea + 6);
const numHMetrics = buf.readUInt16BE(t.hhea + 34);

function glyphOffset(index) {
  if (indexToLoc === 0) return t.glyf + buf.readUInt16BE(t.loca + index * 2) * 2;
  return t.glyf + buf.readUInt32BE(t.loca + index * 4);
}
function advance(index) {
  const i = Math.min(index, numHMetrics - 1);
  return buf.readUInt16BE(t.hmtx + i * 4);
}

// Format 4 character map.
function cmap() {
  const n = buf.readUInt16BE(t.cmap + 2);
  for (let i = 0; i < n; i++) {
    const rec = t.cmap + 4 + i * 8;
    const platform = buf.readUInt16BE(rec), encoding = buf.readUInt16BE(rec + 2);
    const sub = t.cmap + buf.readUInt32BE(rec + 4);
    if (platform === 3 && encoding === 1 && buf.readUInt16BE(sub) === 4) return sub;
  }
  throw new Error('no Unicode BMP character map');
}
const sub = cmap();
function glyphIndex(code) {
  const segX2 = buf.readUInt16BE(sub + 6);
  const ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
  for (let s = 0; s < segX2; s += 2) {
    if (buf.readUInt16BE(ends + s) < code) continue;
    const start = buf.readUInt16BE(starts + s);
    if (start > code) return 0;
    const delta = buf.readInt16BE(deltas + s), range = buf.readUInt16BE(ranges + s);
    if (range === 0) return (code + delta) & 0xffff;
    const g = buf.readUInt16BE(ranges + s + range + (code - start) * 2);
    return g === 0 ? 0 : (g + delta) & 0xffff;
  }
  return 0;
}

// Simple glyphs only (the subset has no composites that matter; a composite
// glyph takes its components' outlines).
function contours(index, dx = 0, dy = 0) {
  const off = glyphOffset(index), next = glyphOffset(index + 1);
  if (next <= off) return [];
  const n = buf.readInt16BE(off);
  if (n < 0) return composite(off);
  const endPts = [];
  for (let i = 0; i < n; i++) endPts.push(buf.readUInt16BE(off + 10 + i * 2));
  const numPts = n ? endPts[n - 1] + 1 : 0;
  let p = off + 10 + n * 2;
  p += 2 + buf.readUInt16BE(p);
  const flags = [];
  while (flags.length < numPts) {
    const f = buf[p++];
    flags.push(f);
    if (f & 8) { let r = buf[p++]; while (r--) flags.push(f); }
  }
  const xs = [], ys = [];
  let v = 0;
  for (const f of flags) {
    if (f & 2) { const d = buf[p++]; v += f & 16 ? d : -d; } else if (!(f & 16)) { v += buf.readInt16BE(p); p += 2; }
    xs.push(v);
  }
  v = 0;
  for (const f of flags) {
    if (f & 4) { const d = buf[p++]; v += f & 32 ? d : -d; } else if (!(f & 32)) { v += buf.readInt16BE(p); p += 2; }
    ys.push(v);
  }
  const out = [];
  let s = 0;
  for (const e of endPts) {
    const pts = [];
    for (let i = s; i <= e; i++) pts.push({ x: xs[i] + dx, y: ys[i] + dy, on: !!(flags[i] & 1) });
    out.push(pts);
    s = e + 1;
  }
  return out;
}
function composite(off) {
  let p = off + 10;
  const out = [];
  for (;;) {
    const flags = buf.readUInt16BE(p), index = buf.readUInt16BE(p + 2);
    p += 4;
    let dx, dy;
    if (flags & 1) { dx = buf.readInt16BE(p); dy = buf.readInt16BE(p + 2); p += 4; } else { dx = buf.readInt8(p); dy = buf.readInt8(p + 1); p += 2; }
    if (flags & 8) p += 2; else if (flags & 0x40) p += 4; else if (flags & 0x80) p += 8;
    out.push(...contours(index, dx, dy));
    if (!(flags & 0x20)) break;
  }
  return out;
}

const scale = 1024 / unitsPerEm;
const X = (v) => Math.round(v * scale), Y = (v) => Math.round(-v * scale);
const commands = [];
const glyphs = [];
const codes = [];
for (let c = 32; c < 127; c++) codes.push(c);
for (let c = 160; c < 256; c++) codes.push(c);
for (const code of codes) {
  const index = glyphIndex(code);
  const first = commands.length;
  for (const pts of contours(index)) {
    if (pts.length < 2) continue;
    // Start at an on-curve point (or the midpoint of two off-curve ones).
    let k = pts.findIndex((q) => q.on);
    let start;
    if (k < 0) { start = { x: (pts[0].x + pts[1].x) / 2, y: (pts[0].y + pts[1].y) / 2, on: true }; pts.splice(1, 0, start); k = 1; }
    const ring = pts.slice(k).concat(pts.slice(0, k));
    start = ring[0];
    commands.push(0, X(start.x), Y(start.y));
    let ctrl = null;
    for (let i = 1; i <= ring.length; i++) {
      const q = ring[i % ring.length];
      if (q.on) {
        if (ctrl) commands.push(2, X(ctrl.x), Y(ctrl.y), X(q.x), Y(q.y)); else commands.push(1, X(q.x), Y(q.y));
        ctrl = null;
      } else if (ctrl) {
        const mid = { x: (ctrl.x + q.x) / 2, y: (ctrl.y + q.y) / 2 };
        commands.push(2, X(ctrl.x), Y(ctrl.y), X(mid.x), Y(mid.y));
        ctrl = q;
      } else {
        ctrl = q;
      }
    }
  }
  glyphs.push(`  {${code}, ${Math.round(advance(index) * scale)}, ${first}, ${commands.length - first}},`);
}

const lines = [];
lines.push('// Generated by runtime/tools/device-font.mjs; do not edit.');
lines.push('struct DeviceGlyphEntry { uint16_t code; int16_t advance; uint32_t first; uint32_t count; };');
lines.push(`constexpr float kDeviceFontAscent = ${Math.round(ascent * scale)};`);
lines.push(`constexpr float kDeviceFontDescent = ${Math.round(descent * scale)};`);
lines.push('const int16_t kDeviceFontCommands[] = {');
for (let i = 0; i < commands.length; i += 24) lines.push('  ' + commands.slice(i, i + 24).join(', ') + ',');
lines.push('};');
lines.push('const DeviceGlyphEntry kDeviceGlyphs[] = {');
lines.push(...glyphs);
lines.push('};');
writeFileSync(outPath, lines.join('\n') + '\n');
