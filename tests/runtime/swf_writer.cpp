/*
 * Builds SWF movies in memory so that tests can describe exactly the tags they need. BitWriter
 * packs bit fields and little-endian values, ShapeBuilder collects outline records, and
 * SwfWriter's methods encode a tag body and hand it to tag(), which appends it to stream_. Tags
 * keep the order of the calls, so a character has to be defined before it is placed, and what
 * belongs to a frame comes before its show_frame(). finish() puts the file header in front of the
 * collected stream and closes it with an End tag. Shape and text coordinates are in twips, 20 to a
 * pixel, while the stage size is given in pixels.
 */
#include "swf_writer.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace brelvin::test {

// Bits go out highest first and gather in acc_ until n_ reaches 8. ub(5, 3) adds 1, 0, 1; a width
// of 0 adds nothing, which callers use for absent fields.
void BitWriter::ub(uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    acc_ = acc_ << 1 | ((v >> i) & 1);
    if (++n_ == 8) {
      out_.push_back(uint8_t(acc_));
      acc_ = 0;
      n_ = 0;
    }
  }
}
// Keeps the low n bits of the two's complement value: sb(-3, 4) writes 1101. Width 32 has its own
// case because shifting a 32-bit value by 32 is undefined.
void BitWriter::sb(int32_t v, int n) { ub(uint32_t(v) & (n >= 32 ? ~0u : ((1u << n) - 1)), n); }
void BitWriter::align() {
  if (n_) ub(0, 8 - n_);
}
// Byte values start on a byte boundary, so pending bits are padded with zeros first. A bit field
// written afterwards starts in a fresh byte.
void BitWriter::u8(uint32_t v) {
  align();
  out_.push_back(uint8_t(v));
}
void BitWriter::u16(uint32_t v) {
  u8(v & 0xff);
  u8(v >> 8 & 0xff);
}
void BitWriter::u32(uint32_t v) {
  u16(v & 0xffff);
  u16(v >> 16);
}
void BitWriter::string(const std::string& s) {
  for (char c : s) u8(uint8_t(c));
  u8(0);
}
void BitWriter::bytes(const std::vector<uint8_t>& b) {
  align();
  out_.insert(out_.end(), b.begin(), b.end());
}
// Smallest width whose signed range holds v, sign bit included. 300 needs 10, as 9 bits end at
// 255; 0 and -1 need 1.
int BitWriter::bits_signed(int32_t v) {
  int n = 1;
  while (n < 32 && (v < -(1 << (n - 1)) || v >= (1 << (n - 1)))) ++n;
  return n;
}
// Zero needs no bits at all, and 5 needs 3. The bound on n also keeps the shift below 32.
int BitWriter::bits_unsigned(uint32_t v) {
  int n = 0;
  while (n < 32 && (v >> n)) ++n;
  return n;
}
// The order is x min, x max, y min, y max, not corner by corner. One width serves the four values:
// a side of 2000 twips needs 12 bits, so the rectangle takes 5 + 48 bits, padded to 7 bytes.
void BitWriter::rect(int x0, int x1, int y0, int y1) {
  int n = std::max({bits_signed(x0), bits_signed(x1), bits_signed(y0), bits_signed(y1)});
  ub(uint32_t(n), 5);
  sb(x0, n);
  sb(x1, n);
  sb(y0, n);
  sb(y1, n);
  align();
}
void BitWriter::matrix(const Matrix& m) {
  // Scale and rotation are 16.16 fixed point: 0.5 becomes 32768, which takes 17 bits with its
  // sign.
  auto fixed = [](double v) { return int32_t(std::lround(v * 65536)); };
  bool scale = m.a != 1 || m.d != 1;
  ub(scale, 1);
  if (scale) {
    int n = std::max(bits_signed(fixed(m.a)), bits_signed(fixed(m.d)));
    ub(uint32_t(n), 5);
    sb(fixed(m.a), n);
    sb(fixed(m.d), n);
  }
  bool rotate = m.b != 0 || m.c != 0;
  ub(rotate, 1);
  if (rotate) {
    int n = std::max(bits_signed(fixed(m.b)), bits_signed(fixed(m.c)));
    ub(uint32_t(n), 5);
    sb(fixed(m.b), n);
    sb(fixed(m.c), n);
  }
  int32_t tx = int32_t(std::lround(m.tx)), ty = int32_t(std::lround(m.ty));
  // Translation has no presence flag, so its width is always written and is 0 when there is no
  // movement. An identity matrix thus takes seven zero bits, padded to one byte.
  int n = (tx || ty) ? std::max(bits_signed(tx), bits_signed(ty)) : 0;
  ub(uint32_t(n), 5);
  sb(tx, n);
  sb(ty, n);
  align();
}
void BitWriter::cxform(const ColorTransform& c, bool alpha) {
  ub(1, 1);  // add terms
  ub(1, 1);  // multiply terms
  // The shared width must fit its 4-bit field, so terms may span -16384 to 16383. A multiplier of
  // 256, meaning one, already needs 10 bits. Alpha terms count towards the width even when they
  // are not written.
  int n = 1;
  for (int v : {int(c.mr), int(c.mg), int(c.mb), int(c.ma), int(c.ar), int(c.ag), int(c.ab), int(c.aa)})
    n = std::max(n, bits_signed(v));
  ub(uint32_t(n), 4);
  // Multiply terms come first, although the flag for the add terms does.
  sb(c.mr, n), sb(c.mg, n), sb(c.mb, n);
  if (alpha) sb(c.ma, n);
  sb(c.ar, n), sb(c.ag, n), sb(c.ab, n);
  if (alpha) sb(c.aa, n);
  align();
}
void BitWriter::rgb(Rgba c) { u8(c.r), u8(c.g), u8(c.b); }
void BitWriter::rgba(Rgba c) { u8(c.r), u8(c.g), u8(c.b), u8(c.a); }
// Pads the last byte and moves the buffer out, so a writer is meant to be taken from once.
std::vector<uint8_t> BitWriter::take() {
  align();
  return std::move(out_);
}

// Indices count from 1 in the fills and lines lists; 0 selects no style.
void ShapeBuilder::style(uint32_t f0, uint32_t f1, uint32_t ln) { records_.push_back({Record::Style, 0, 0, 0, 0, f0, f1, ln}); }
void ShapeBuilder::move_to(int x, int y) {
  // A move is stored as an absolute position because SWF measures it from the shape's origin,
  // while edges are stored relative to the pen.
  records_.push_back({Record::Move, x, y});
  pen_x_ = x, pen_y_ = y;
}
void ShapeBuilder::line_to(int x, int y) {
  // From pen (100, 50), a line to (130, 40) is stored as (30, -10).
  records_.push_back({Record::Line, x - pen_x_, y - pen_y_});
  pen_x_ = x, pen_y_ = y;
}
void ShapeBuilder::curve_to(int cx, int cy, int x, int y) {
  // The control point is relative to the pen, but the end point is relative to the control point,
  // as SWF curve records have it.
  records_.push_back({Record::Curve, cx - pen_x_, cy - pen_y_, x - cx, y - cy});
  pen_x_ = x, pen_y_ = y;
}
// Runs clockwise on a y-down stage, which keeps the inside to the right of each edge. That side is
// painted by the second fill index, so style(0, 1, 0) fills the rectangle.
void ShapeBuilder::rect(int x, int y, int w, int h) {
  move_to(x, y);
  line_to(x + w, y);
  line_to(x + w, y + h);
  line_to(x, y + h);
  line_to(x, y);
}

static void write_fill(BitWriter& w, const FillStyle& f, int version) {
  w.u8(f.kind);
  if (f.kind == FillStyle::Solid) {
    // Colours carry alpha from shape version 3 on; earlier versions store three bytes.
    version >= 3 ? w.rgba(f.color) : w.rgb(f.color);
  } else if (f.kind == FillStyle::Linear || f.kind == FillStyle::Radial || f.kind == FillStyle::Focal) {
    w.matrix(f.matrix);
    w.ub(uint32_t(f.spread), 2);
    w.ub(uint32_t(f.interpolation), 2);
    // The stop count has 4 bits, so a gradient can have at most 15 stops.
    w.ub(uint32_t(f.stops.size()), 4);
    for (const auto& [ratio, color] : f.stops) {
      w.u8(ratio);
      version >= 3 ? w.rgba(color) : w.rgb(color);
    }
    if (f.kind == FillStyle::Focal) w.u16(uint32_t(int16_t(std::lround(f.focal * 256))) & 0xffff);
  } else {
    w.u16(f.bitmap_id);
    w.matrix(f.matrix);
  }
}

// The two widths must hold the largest style index used in the records, because ub() drops higher
// bits without notice.
std::vector<uint8_t> ShapeBuilder::encode_records(int fill_bits, int line_bits) const {
  BitWriter w;
  w.ub(uint32_t(fill_bits), 4);
  w.ub(uint32_t(line_bits), 4);
  for (const Record& r : records_) {
    switch (r.op) {
      case Record::Style:
        // The flags say: not an edge, no new styles, then line, fill 1 and fill 0 present, no
        // move. The index values follow in the opposite order, fill 0 first.
        w.ub(0, 1), w.ub(0, 1), w.ub(1, 1), w.ub(1, 1), w.ub(1, 1), w.ub(0, 1);
        w.ub(r.f0, fill_bits);
        w.ub(r.f1, fill_bits);
        w.ub(r.ln, line_bits);
        break;
      case Record::Move: {
        int n = std::max(BitWriter::bits_signed(r.a), BitWriter::bits_signed(r.b));
        w.ub(0, 1), w.ub(0, 5 - 1), w.ub(1, 1);  // type 0, no style flags, move
        w.ub(uint32_t(n), 5);
        w.sb(r.a, n);
        w.sb(r.b, n);
        break;
      }
      case Record::Line: {
        // Edges store their width minus 2 in 4 bits, so it runs from 2 to 17 and a delta must stay
        // within -65536 to 65535. Longer edges have to be split by the caller.
        int n = std::max({2, BitWriter::bits_signed(r.a), BitWriter::bits_signed(r.b)});
        w.ub(1, 1), w.ub(1, 1), w.ub(uint32_t(n - 2), 4), w.ub(1, 1);  // edge, straight, general
        w.sb(r.a, n);
        w.sb(r.b, n);
        break;
      }
      case Record::Curve: {
        int n = std::max({2, BitWriter::bits_signed(r.a), BitWriter::bits_signed(r.b), BitWriter::bits_signed(r.c),
                          BitWriter::bits_signed(r.d)});
        w.ub(1, 1), w.ub(0, 1), w.ub(uint32_t(n - 2), 4);
        w.sb(r.a, n), w.sb(r.b, n), w.sb(r.c, n), w.sb(r.d, n);
        break;
      }
    }
  }
  w.ub(0, 6);  // end of shape
  return w.take();
}

std::vector<uint8_t> ShapeBuilder::encode(int version) const {
  BitWriter w;
  auto count = [&](size_t n) {
    // From version 2 on, 255 announces a 16-bit count; 300 fills become 255 and then 300. Version
    // 1 has just the single byte.
    if (n >= 255 && version >= 2) w.u8(255), w.u16(uint32_t(n));
    else w.u8(uint32_t(n));
  };
  count(fills.size());
  for (const FillStyle& f : fills) write_fill(w, f, version);
  count(lines.size());
  for (const LineStyle& l : lines) {
    w.u16(l.width);
    if (version == 4) {
      // The flag fields up to the end cap total 16 bits, so the value after them starts on a byte
      // boundary without padding.
      w.ub(uint32_t(l.start_cap), 2);
      w.ub(uint32_t(l.join), 2);
      w.ub(0, 1);  // no fill
      w.ub(l.no_hscale, 1);
      w.ub(l.no_vscale, 1);
      w.ub(0, 1);
      w.ub(0, 5);
      w.ub(0, 1);
      w.ub(uint32_t(l.end_cap), 2);
      // The miter limit exists only for join 2, in 8.8 fixed point: 3 is written as 768.
      if (l.join == 2) w.u16(uint32_t(std::lround(l.miter * 256)));
      w.rgba(l.color);
    } else {
      version >= 3 ? w.rgba(l.color) : w.rgb(l.color);
    }
  }
  std::vector<uint8_t> head = w.take();
  // Index 0 is taken by "no style", so the width must hold the count itself: 3 fills need 2 bits,
  // 4 need 3, none need 0.
  int fb = BitWriter::bits_unsigned(uint32_t(fills.size()));
  int lb = BitWriter::bits_unsigned(uint32_t(lines.size()));
  std::vector<uint8_t> recs = encode_records(fb, lb);
  head.insert(head.end(), recs.begin(), recs.end());
  return head;
}

SwfWriter::SwfWriter(int version, int w, int h, double fps) : version_(version), width_(w), height_(h), fps_(fps) {}

void SwfWriter::tag(uint16_t code, const std::vector<uint8_t>& body) {
  BitWriter w;
  // The header word holds the code above a 6-bit length, where 63 means that a 32-bit length
  // follows. A 3-byte body with code 9 gives 0x0243. The four bitmap codes listed use the long
  // form at any size.
  if (body.size() < 63 && code != 20 && code != 36 && code != 21 && code != 35) {
    w.u16(uint32_t(code) << 6 | uint32_t(body.size()));
  } else {
    w.u16(uint32_t(code) << 6 | 63);
    w.u32(uint32_t(body.size()));
  }
  w.bytes(body);
  auto b = w.take();
  stream_.insert(stream_.end(), b.begin(), b.end());
  // ShowFrame tags are counted here, which gives finish() its default frame count.
  if (code == 1) ++frames_;
}

void SwfWriter::background(Rgba c) {
  BitWriter w;
  w.rgb(c);
  tag(9, w.take());
}

void SwfWriter::file_attributes(bool as3) {
  BitWriter w;
  // Bit 0x08 marks the movie as ActionScript 3.
  w.u32(as3 ? 0x08 : 0);
  tag(69, w.take());
}

void SwfWriter::define_shape(uint16_t id, int version, const ShapeBuilder& shape, int x0, int x1, int y0, int y1) {
  BitWriter w;
  w.u16(id);
  w.rect(x0, x1, y0, y1);
  if (version == 4) {
    // Version 4 adds bounds of the edges without their strokes and a flags byte; the same
    // rectangle serves for both bounds.
    w.rect(x0, x1, y0, y1);
    w.u8(0);
  }
  w.bytes(shape.encode(version));
  // Indexed by shape version, which must be 1 to 4.
  static const uint16_t codes[] = {0, 2, 22, 32, 83};
  tag(codes[version], w.take());
}

// Both outlines need matching edges in the same order, since a morph blends them pairwise.
void SwfWriter::define_morph(uint16_t id, const ShapeBuilder& start, const ShapeBuilder& end, int x0, int x1, int y0,
                             int y1) {
  // Styles come from `start` (fill colours) and `end` (their end colours).
  BitWriter styles;
  styles.u8(uint32_t(start.fills.size()));
  for (size_t i = 0; i < start.fills.size(); ++i) {
    // Fills are written as solid whatever their kind. A style absent from `end` keeps its start
    // value, so it doesn't change during the morph.
    styles.u8(0);
    styles.rgba(start.fills[i].color);
    styles.rgba(i < end.fills.size() ? end.fills[i].color : start.fills[i].color);
  }
  styles.u8(uint32_t(start.lines.size()));
  for (size_t i = 0; i < start.lines.size(); ++i) {
    const LineStyle& e = i < end.lines.size() ? end.lines[i] : start.lines[i];
    styles.u16(start.lines[i].width);
    styles.u16(e.width);
    styles.rgba(start.lines[i].color);
    styles.rgba(e.color);
  }
  std::vector<uint8_t> s = styles.take();
  int fb = BitWriter::bits_unsigned(uint32_t(start.fills.size()));
  int lb = BitWriter::bits_unsigned(uint32_t(start.lines.size()));
  std::vector<uint8_t> a = start.encode_records(fb, lb);
  // The end outline has no styles of its own. Width 0 lets its style records through without any
  // index.
  std::vector<uint8_t> b = end.encode_records(0, 0);
  BitWriter w;
  w.u16(id);
  w.rect(x0, x1, y0, y1);
  w.rect(x0, x1, y0, y1);
  // Distance from just after this field to the end outline, so it covers the styles and the start
  // outline.
  w.u32(uint32_t(s.size() + a.size()));
  w.bytes(s);
  w.bytes(a);
  w.bytes(b);
  tag(46, w.take());
}

void SwfWriter::define_bitmap(uint16_t id, int wpx, int hpx, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> argb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    uint32_t a = rgba[i + 3];
    argb.push_back(uint8_t(a));
    // Division truncates: 200 at alpha 128 is stored as 100.
    for (int c = 0; c < 3; ++c) argb.push_back(uint8_t(rgba[i + size_t(c)] * a / 255));  // stored premultiplied
  }
  // compressBound gives room for the worst case; compress2 then sets size to the bytes used, and
  // the buffer is cut to that.
  uLongf size = compressBound(uLong(argb.size()));
  std::vector<uint8_t> z(size);
  compress2(z.data(), &size, argb.data(), uLong(argb.size()), 6);
  z.resize(size);
  BitWriter w;
  w.u16(id);
  // Format 5 is 32 bits per pixel, so rows need no padding.
  w.u8(5);
  w.u16(uint32_t(wpx));
  w.u16(uint32_t(hpx));
  w.bytes(z);
  tag(36, w.take());
}

void SwfWriter::place(const Placement& p) {
  BitWriter w;
  uint8_t flags = 0;
  if (p.clip_depth) flags |= 0x40;
  if (!p.name.empty()) flags |= 0x20;
  if (p.ratio >= 0) flags |= 0x10;
  if (p.has_cxform) flags |= 0x08;
  if (p.has_matrix) flags |= 0x04;
  if (p.character) flags |= 0x02;
  // Without a character the tag changes what already sits at this depth, instead of placing
  // something new.
  if (!p.character) flags |= 0x01;
  w.u8(flags);
  // Blend mode, filters and bitmap caching exist only in PlaceObject3, which has a second flags
  // byte. Other placements use the older tag 26.
  bool v3 = p.blend >= 0 || !p.filters.empty() || p.cache_as_bitmap >= 0;
  if (v3) w.u8((p.blend >= 0 ? 0x02 : 0) | (p.filters.empty() ? 0 : 0x01) | (p.cache_as_bitmap >= 0 ? 0x04 : 0));
  // The fields have no markers of their own: a reader finds them from the flags, so this order
  // must match the format and each test must match its flag above.
  w.u16(p.depth);
  if (p.character) w.u16(p.character);
  if (p.has_matrix) w.matrix(p.matrix);
  if (p.has_cxform) w.cxform(p.cxform, true);
  if (p.ratio >= 0) w.u16(uint32_t(p.ratio));
  if (!p.name.empty()) w.string(p.name);
  if (p.clip_depth) w.u16(p.clip_depth);
  if (!p.filters.empty()) {
    w.u8(uint32_t(p.filters.size()));
    for (const auto& f : p.filters) w.bytes(f);
  }
  if (p.blend >= 0) w.u8(uint32_t(p.blend));
  if (p.cache_as_bitmap >= 0) w.u8(uint32_t(p.cache_as_bitmap));
  tag(v3 ? 70 : 26, w.take());
}

std::vector<uint8_t> filter_bytes(const FilterSpec& f) {
  BitWriter w;
  auto fixed = [&](double v) { w.u32(uint32_t(int32_t(std::lround(v * 65536)))); };
  auto f32 = [&](float v) {
    uint32_t bits;
    // Copies the float's bit pattern, which u32 then writes low byte first.
    std::memcpy(&bits, &v, 4);
    w.u32(bits);
  };
  auto sizes = [&] { fixed(f.blur_x), fixed(f.blur_y); };
  auto offset = [&] { fixed(f.angle), fixed(f.distance), w.u16(uint32_t(int32_t(std::lround(f.strength * 256)))); };
  // Flags and pass count share one byte. The on-top flag costs a bit, leaving 4 for passes instead
  // of 5, so at most 15 instead of 31.
  auto flags = [&](bool has_on_top) {
    w.ub(f.inner, 1), w.ub(f.knockout, 1), w.ub(f.composite_source, 1);
    if (has_on_top) w.ub(f.on_top, 1);
    w.ub(uint32_t(f.passes), has_on_top ? 4 : 5);
  };
  w.u8(uint32_t(f.type));
  switch (f.type) {
    case 0: w.rgba(f.color), sizes(), offset(), flags(false); break;
    case 1: sizes(), w.ub(uint32_t(f.passes), 5), w.ub(0, 3); break;
    case 2: w.rgba(f.color), sizes(), w.u16(uint32_t(std::lround(f.strength * 256))), flags(false); break;
    case 3: w.rgba(f.highlight), w.rgba(f.color), sizes(), offset(), flags(true); break;
    case 4: case 7:
      w.u8(uint32_t(f.stops.size()));
      // Gradient filters list the colours first and then the ratios, unlike gradient fills, which
      // interleave them.
      for (const auto& s : f.stops) w.rgba(s.second);
      for (const auto& s : f.stops) w.u8(s.first);
      sizes(), offset(), flags(true);
      break;
    case 5:
      w.u8(uint32_t(f.matrix_x)), w.u8(uint32_t(f.matrix_y)), f32(f.divisor), f32(f.bias);
      // The matrix is written without a length, so it must hold matrix_x * matrix_y values.
      for (float k : f.matrix) f32(k);
      w.rgba(f.default_color), w.u8((f.clamp ? 2 : 0) | (f.preserve_alpha ? 1 : 0));
      break;
    case 6: for (float k : f.matrix) f32(k); break;
  }
  return w.take();
}

void SwfWriter::remove(uint16_t depth) {
  BitWriter w;
  w.u16(depth);
  tag(28, w.take());
}

void SwfWriter::label(const std::string& name) {
  BitWriter w;
  w.string(name);
  tag(43, w.take());
}

void SwfWriter::show_frame() { tag(1, {}); }

// Embeds the tags of another writer without its file header. The frame count comes from the
// caller, not from the ShowFrame tags in `frames`.
void SwfWriter::define_sprite(uint16_t id, const SwfWriter& frames, uint16_t frame_count) {
  BitWriter w;
  w.u16(id);
  w.u16(frame_count);
  w.bytes(frames.stream_);
  w.u16(0);  // End
  tag(39, w.take());
}

void SwfWriter::define_font(uint16_t id, const std::vector<std::vector<std::pair<int, int>>>& glyphs,
                            const std::vector<uint16_t>& codes, const std::vector<int>& advances) {
  std::vector<std::vector<uint8_t>> shapes;
  for (const auto& poly : glyphs) {
    ShapeBuilder s;
    s.style(0, 1, 0);
    // A glyph needs at least one point, and the outline is closed back to it. Fill width 1 and
    // line width 0 match the single fill that glyphs use.
    s.move_to(poly[0].first, poly[0].second);
    for (size_t i = 1; i < poly.size(); ++i) s.line_to(poly[i].first, poly[i].second);
    s.line_to(poly[0].first, poly[0].second);
    shapes.push_back(s.encode_records(1, 0));
  }
  BitWriter w;
  w.u16(id);
  w.u8(0x80 | 0x08 | 0x04);  // layout, wide offsets, wide codes
  w.u8(0);
  w.u8(4);
  for (char c : std::string("Test")) w.u8(uint8_t(c));
  w.u16(uint32_t(glyphs.size()));
  // Offsets count from the start of the offset table, which has 4 bytes per glyph plus 4 for the
  // code table's offset. With two glyphs the first shape is at 12.
  uint32_t offset = uint32_t(glyphs.size() * 4 + 4);
  for (const auto& s : shapes) {
    w.u32(offset);
    offset += uint32_t(s.size());
  }
  w.u32(offset);  // code table
  for (const auto& s : shapes) w.bytes(s);
  // Codes and advances must have one entry per glyph, in glyph order, since no separate counts are
  // stored.
  for (uint16_t c : codes) w.u16(c);
  w.u16(800);  // ascent
  w.u16(200);  // descent
  w.u16(0);    // leading
  for (int a : advances) w.u16(uint32_t(a) & 0xffff);
  for (size_t i = 0; i < glyphs.size(); ++i) w.rect(0, 0, 0, 0);
  w.u16(0);  // kerning
  tag(48, w.take());
}

void SwfWriter::define_device_font(uint16_t id, const std::string& name, bool bold, bool italic) {
  BitWriter w;
  w.u16(id);
  w.u8((italic ? 0x02 : 0) | (bold ? 0x01 : 0));
  w.u8(0);
  w.u8(uint32_t(name.size()));
  for (char c : name) w.u8(uint8_t(c));
  // A glyph count of 0 leaves the player to find a font by this name.
  w.u16(0);
  tag(48, w.take());
}

void SwfWriter::define_field(uint16_t id, int x1, int y1, uint16_t font, int height, Rgba color,
                             const std::string& text, bool input, bool multiline, bool border,
                             uint16_t max_length) {
  BitWriter w;
  w.u16(id);
  w.rect(0, x1, 0, y1);
  // Text and colour are always present. A field that isn't input is marked read-only, and a zero
  // max_length or font leaves out that value; without a font the height is dropped as well.
  w.u8(0x80 | (multiline ? 0x20 : 0) | (input ? 0 : 0x08) | 0x04 | (max_length ? 0x02 : 0) | (font ? 0x01 : 0));
  w.u8(border ? 0x08 : 0);
  if (font) {
    w.u16(font);
    w.u16(uint32_t(height));
  }
  w.rgba(color);
  if (max_length) w.u16(max_length);
  w.string("");
  w.string(text);
  tag(37, w.take());
}

void SwfWriter::define_text(uint16_t id, uint16_t font, int height, Rgba color, int x, int y,
                            const std::vector<std::pair<uint32_t, int>>& glyphs, int x0, int x1, int y0, int y1) {
  BitWriter w;
  w.u16(id);
  w.rect(x0, x1, y0, y1);
  w.matrix(Matrix{});
  int gb = 1, ab = 1;
  // One index width and one advance width serve the whole run: glyph 5 with advance 300 gives 3
  // and 10 bits.
  for (const auto& [g, a] : glyphs) gb = std::max(gb, BitWriter::bits_unsigned(g)), ab = std::max(ab, BitWriter::bits_signed(a));
  w.u8(uint32_t(gb));
  w.u8(uint32_t(ab));
  w.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
  w.u16(font);
  w.rgb(color);
  w.u16(uint32_t(x) & 0xffff);
  w.u16(uint32_t(y) & 0xffff);
  w.u16(uint32_t(height));
  // The count is one byte, so a run holds at most 255 glyphs.
  w.u8(uint32_t(glyphs.size()));
  for (const auto& [g, a] : glyphs) {
    w.ub(g, gb);
    w.sb(a, ab);
  }
  w.align();
  // A zero byte ends the list of text records.
  w.u8(0);
  tag(11, w.take());
}

// The action bytes are passed on as they are, so the caller supplies the closing 0.
void SwfWriter::do_action(const std::vector<uint8_t>& actions) { tag(12, actions); }

// Negative points and loops mean absent, so 0 is a real in point. The flags fill one byte, and the
// values follow from in point to envelope: with only loops set, to 2, the bytes are 04 02 00.
void SoundStart::encode(BitWriter& w) const {
  w.ub(0, 2);
  w.ub(sync_stop, 1);
  w.ub(no_multiple, 1);
  w.ub(!envelope.empty(), 1);
  w.ub(loops >= 0, 1);
  w.ub(out_point >= 0, 1);
  w.ub(in_point >= 0, 1);
  if (in_point >= 0) w.u32(uint32_t(in_point));
  if (out_point >= 0) w.u32(uint32_t(out_point));
  if (loops >= 0) w.u16(uint32_t(loops));
  if (!envelope.empty()) {
    w.u8(uint32_t(envelope.size()));
    for (const Level& l : envelope) w.u32(l.position), w.u16(l.left), w.u16(l.right);
  }
}

void SwfWriter::define_sound(uint16_t id, int codec, int rate_code, bool sixteen_bit, bool stereo,
                             uint32_t sample_count, const std::vector<uint8_t>& data) {
  BitWriter w;
  w.u16(id);
  // Four fields share one byte: codec 3, rate code 3, 16-bit mono gives 0x3e.
  w.ub(uint32_t(codec), 4), w.ub(uint32_t(rate_code), 2), w.ub(sixteen_bit, 1), w.ub(stereo, 1);
  w.u32(sample_count);
  w.bytes(data);
  tag(14, w.take());
}

void SwfWriter::start_sound(uint16_t id, const SoundStart& info) {
  BitWriter w;
  w.u16(id);
  info.encode(w);
  tag(15, w.take());
}

void SwfWriter::stream_head(int codec, int rate_code, bool sixteen_bit, bool stereo, uint16_t samples_per_block) {
  BitWriter w;
  // The first byte suggests a playback format and the second describes the stream itself; both get
  // the same rate, size and channels.
  w.ub(0, 4), w.ub(uint32_t(rate_code), 2), w.ub(sixteen_bit, 1), w.ub(stereo, 1);
  w.ub(uint32_t(codec), 4), w.ub(uint32_t(rate_code), 2), w.ub(sixteen_bit, 1), w.ub(stereo, 1);
  w.u16(samples_per_block);
  tag(45, w.take());
}

void SwfWriter::stream_block(const std::vector<uint8_t>& data) { tag(19, data); }

// The stream is copied, so the writer keeps its tags. A negative frame_count uses the number of
// ShowFrame tags written.
std::vector<uint8_t> SwfWriter::finish(char signature, int frame_count) {
  BitWriter body;
  body.rect(0, width_ * 20, 0, height_ * 20);
  // The frame rate is 8.8 fixed point: 12 becomes 3072.
  body.u16(uint32_t(std::lround(fps_ * 256)));
  body.u16(uint32_t(frame_count >= 0 ? frame_count : frames_));
  std::vector<uint8_t> b = body.take();
  b.insert(b.end(), stream_.begin(), stream_.end());
  b.push_back(0);
  b.push_back(0);  // End
  std::vector<uint8_t> out = {uint8_t(signature), 'W', 'S', uint8_t(version_)};
  // The length is that of the uncompressed file, including the 8 bytes written here. Compression
  // starts after them, so a reader can size its buffer before inflating.
  uint32_t len = uint32_t(b.size() + 8);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(len >> (8 * i)));
  if (signature == 'C') {
    uLongf size = compressBound(uLong(b.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, b.data(), uLong(b.size()), 9);
    out.insert(out.end(), z.begin(), z.begin() + long(size));
  } else {
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

}  // namespace brelvin::test
