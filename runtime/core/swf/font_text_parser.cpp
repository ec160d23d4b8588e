/*
 * Decodes font and text tag bodies into definition structs, reading fields strictly in stream
 * order. Outlines and character codes sit at offsets from a table's start, so they are followed
 * through side readers made from a copy of the main one. A first-generation font gets provisional
 * codes, which a later font info tag replaces, so the font has to be parsed first. Output is
 * filled along the way, and a failed parse leaves behind what was already read.
 */
#include "swf/font_text_parser.h"

#include "swf/records.h"
#include "swf/shape_parser.h"

namespace brelvin::swf {
namespace {
constexpr size_t kMaxGlyphs = 65535;
}

bool parse_font1(Reader& r, FontDef& out) {
  Reader table = r;
  size_t base = r.position();
  uint16_t first = r.u16();
  // The table stores no count. Its first offset points just past the two-byte entries, so half of
  // it is the count: a first offset of 6 means three glyphs.
  size_t count = first / 2;
  // Bounds the table before it is read; the extra 1 covers the entry already taken.
  if (count > r.remaining() / 2 + 1) return false;
  std::vector<uint16_t> offsets{first};
  for (size_t i = 1; i < count; ++i) offsets.push_back(r.u16());
  for (size_t i = 0; i < count && r.ok(); ++i) {
    Reader g = table.from(base + offsets[i]);
    Glyph glyph;
    glyph.path = parse_glyph(g);
    // The index stands in as the code until parse_font_info overwrites it.
    glyph.code = uint16_t(i);
    out.glyphs.push_back(std::move(glyph));
  }
  return r.ok();
}

bool parse_font_info(Reader& r, bool version2, FontDef& font) {
  uint8_t name_len = r.u8();
  ByteSpan name = r.bytes(name_len);
  font.name.assign(reinterpret_cast<const char*>(name.data), name.size);
  while (!font.name.empty() && font.name.back() == 0) font.name.pop_back();
  uint8_t flags = r.u8();
  font.italic = flags & 0x04;
  font.bold = flags & 0x02;
  bool wide = version2 || (flags & 0x01);
  if (version2) r.u8();  // language
  // Codes pair with glyphs by position, so the glyph order must not change between the two tags.
  for (Glyph& g : font.glyphs) g.code = wide ? r.u16() : r.u8();
  return r.ok();
}

bool parse_font23(Reader& r, int version, FontDef& out) {
  uint8_t flags = r.u8();
  bool has_layout = flags & 0x80, wide_offsets = flags & 0x08, wide_codes = flags & 0x04;
  out.italic = flags & 0x02;
  out.bold = flags & 0x01;
  r.u8();  // language
  uint8_t name_len = r.u8();
  ByteSpan name = r.bytes(name_len);
  out.name.assign(reinterpret_cast<const char*>(name.data), name.size);
  while (!out.name.empty() && out.name.back() == 0) out.name.pop_back();
  // Version 3 outlines use a grid 20 times finer: 20480 units against 1024.
  out.em_size = version == 3 ? 20480 : 1024;
  size_t count = r.u16();
  // Checks the whole offset table: 300 glyphs with wide offsets need 1200 bytes left.
  if (count > kMaxGlyphs || count * (wide_offsets ? 4 : 2) > r.remaining()) {
    r.fail("glyph count beyond the tag");
    return false;
  }
  // Copied before the offsets are read, because both glyph and code offsets count from this point.
  Reader table = r;
  size_t base = r.position();
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < count; ++i) offsets.push_back(wide_offsets ? r.u32() : r.u16());
  // A font without glyphs may end here, so its code offset is read only if bytes remain.
  uint32_t code_offset = count || r.remaining() ? (wide_offsets ? r.u32() : r.u16()) : 0;
  for (size_t i = 0; i < count && r.ok(); ++i) {
    Reader g = table.from(base + offsets[i]);
    Glyph glyph;
    glyph.path = parse_glyph(g);
    out.glyphs.push_back(std::move(glyph));
  }
  if (!r.ok()) return false;
  Reader codes = table.from(base + code_offset);
  for (Glyph& g : out.glyphs) g.code = wide_codes ? codes.u16() : codes.u8();
  // Damage in the layout part does not fail the font.
  if (has_layout && codes.ok()) {
    out.has_layout = true;
    out.ascent = codes.u16();
    out.descent = codes.u16();
    out.leading = codes.s16();
    for (Glyph& g : out.glyphs) g.advance = codes.s16();
    // Glyph bounds are read only to reach the kerning table behind them.
    for (size_t i = 0; i < count && codes.ok(); ++i) read_rect(codes);
    uint16_t kerning = codes.u16();
    for (uint16_t i = 0; i < kerning && codes.ok(); ++i) {
      uint16_t a = wide_codes ? codes.u16() : codes.u8();
      uint16_t b = wide_codes ? codes.u16() : codes.u8();
      int16_t adj = codes.s16();
      // The first code takes the high half of the key: the pair 65, 86 gives 65 * 65536 + 86 =
      // 4259926.
      if (codes.ok()) out.kerning[uint32_t(a) << 16 | b] = adj;
    }
  }
  return true;
}

bool parse_text(Reader& r, int version, TextDef& out) {
  out.bounds = read_rect(r);
  out.matrix = read_matrix(r);
  int glyph_bits = r.u8(), advance_bits = r.u8();
  if (glyph_bits > 32 || advance_bits > 32) return false;
  // Font, colour and height carry over between records, since a record states only what changes.
  TextRun style;
  float x = 0, y = 0;
  while (r.ok()) {
    uint8_t flags = r.u8();
    if (flags == 0) break;
    TextRun run = style;
    run.glyphs.clear();
    if (flags & 0x08) run.font_id = r.u16();
    if (flags & 0x04) run.color = version == 2 ? read_rgba(r) : read_rgb(r);
    // Without a new x, the run continues where the previous advances left off.
    if (flags & 0x01) x = r.s16();
    if (flags & 0x02) y = r.s16();
    if (flags & 0x08) run.height = r.u16();
    uint8_t count = r.u8();
    run.x = x;
    run.y = y;
    for (uint8_t i = 0; i < count && r.ok(); ++i) {
      TextGlyph g;
      g.index = r.ub(glyph_bits);
      g.advance = r.sb(advance_bits);
      x += float(g.advance);
      run.glyphs.push_back(g);
    }
    // Glyph entries are bit packed; the next flags start on a whole byte.
    r.align();
    style = run;
    out.runs.push_back(std::move(run));
  }
  return r.ok();
}

bool parse_edit_text(Reader& r, EditTextDef& out) {
  out.bounds = read_rect(r);
  uint8_t f1 = r.u8(), f2 = r.u8();
  bool has_text = f1 & 0x80;
  out.word_wrap = f1 & 0x40;
  out.multiline = f1 & 0x20;
  out.password = f1 & 0x10;
  out.read_only = f1 & 0x08;
  bool has_color = f1 & 0x04, has_max = f1 & 0x02, has_font = f1 & 0x01;
  bool has_font_class = f2 & 0x80;
  out.auto_size = f2 & 0x40;
  bool has_layout = f2 & 0x20;
  out.no_select = f2 & 0x10;
  out.border = f2 & 0x08;
  out.html = f2 & 0x02;
  out.use_outlines = f2 & 0x01;
  if (has_font) out.font_id = r.u16();
  if (has_font_class) out.font_class = std::string(r.string());
  // Either kind of font reference brings a height, and skipping it would shift the fields after
  // it.
  if (has_font || has_font_class) out.height = r.u16();
  if (has_color) out.color = read_rgba(r);
  if (has_max) out.max_length = r.u16();
  if (has_layout) {
    uint8_t align = r.u8();
    out.align = align <= 3 ? TextAlign(align) : TextAlign::Left;
    out.left_margin = r.u16();
    out.right_margin = r.u16();
    out.indent = r.u16();
    out.leading = r.s16();
  }
  out.variable_name = std::string(r.string());
  if (has_text) out.initial_text = std::string(r.string());
  return r.ok();
}

}  // namespace brelvin::swf
