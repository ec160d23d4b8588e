/*
 * Holds the text of a field as UTF-8 with one format per byte, lays it out into placed characters
 * and lines, and draws those with box, selection and caret. Text arrives plain or as markup, and
 * the methods here that change text or formats end in text_changed, which drops the layout, clamps
 * caret and anchor, and refits an auto-sized box. The layout is a cache rebuilt by relayout on
 * demand, so go through layout() before reading its results. Positions from outside count UTF-16
 * units, which byte_offset turns into byte indexes. Coordinates are twips, 20 to a pixel.
 */
#include "display/edit_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "display/draw_context.h"
#include "display/stage.h"
#include "display/device_font.h"
#include "display/utf8.h"

namespace brelvin::display {
namespace {

// Finds the name followed by an equals sign and a quoted value, with spaces allowed around the
// sign, and searches on when a match lacks these. An absent attribute, an unquoted value and an
// empty value all give an empty string. Names must be passed in lower case, since the caller has
// lowered the tag.
std::string attribute(std::string_view tag, std::string_view name) {
  size_t p = tag.find(name);
  while (p != std::string_view::npos) {
    size_t q = p + name.size();
    while (q < tag.size() && tag[q] == ' ') ++q;
    if (q < tag.size() && tag[q] == '=') {
      ++q;
      while (q < tag.size() && tag[q] == ' ') ++q;
      char quote = q < tag.size() ? tag[q] : 0;
      if (quote == '"' || quote == '\'') {
        size_t end = tag.find(quote, q + 1);
        if (end != std::string_view::npos) return std::string(tag.substr(q + 1, end - q - 1));
      }
    }
    p = tag.find(name, p + 1);
  }
  return {};
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters for bytes of multi-byte characters: a negative char passed to tolower is
  // undefined behaviour.
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

std::string decode_entity(std::string_view e) {
  if (e == "lt") return "<";
  if (e == "gt") return ">";
  if (e == "amp") return "&";
  if (e == "quot") return "\"";
  if (e == "apos") return "'";
  // The no-break space takes two bytes in UTF-8, which is why the caller adds one span per byte of
  // the replacement.
  if (e == "nbsp") return "\xc2\xa0";
  // Empty means unknown; the caller then keeps the ampersand as ordinary text.
  return {};
}

}  // namespace

EditText::EditText(const swf::EditTextDef* def) : DisplayObject(ObjectKind::EditText), def_(def) {
  if (def_) {
    box_ = def_->bounds;
    // The definition's height is in twips and the format's size in pixels, so 240 becomes 12.
    format_.size_px = def_->height / 20.f;
    format_.color = def_->color;
    format_.align = def_->align;
    border = background = def_->border;
    word_wrap = def_->word_wrap;
    multiline = def_->multiline;
    selectable = !def_->no_select;
    variable_ = def_->variable_name;
    // Comes last because both setters copy format_ into the spans and take the settings above as
    // they stand.
    if (def_->html) set_html_text(def_->initial_text);
    else set_text(def_->initial_text);
  } else {
    // Without a definition the field starts as a box of 100 by 100 pixels.
    box_ = {0, 100 * 20, 0, 100 * 20};
  }
}

void EditText::set_text(std::string text) {
  text_ = std::move(text);
  html_ = text_;
  // Keeps the rule that spans_ has one entry for each byte of text_, so a byte offset indexes
  // both.
  spans_.assign(text_.size(), format_);
  text_changed();
}

void EditText::append_text(const std::string& more) {
  text_ += more;
  html_ = text_;
  // Fills just the added tail with the field's format; the spans of the earlier text stay as they
  // are.
  spans_.resize(text_.size(), format_);
  text_changed();
}

void EditText::text_changed() {
  layout_valid_ = false;
  // Caret and anchor count UTF-16 units, so they are clamped to length() and not to the byte size.
  size_t n = length();
  caret_ = std::min(caret_, n);
  anchor_ = std::min(anchor_, n);
  invalidate();
  if (auto_size_ == AutoSize::None) return;
  const float gutter = 40;
  float w = float(box_.x_max - box_.x_min), h = float(box_.y_max - box_.y_min);
  // Measures the text against the old box, which the fitted size below is derived from.
  layout();
  // With word wrap the width is given and the text follows it, so just the height is fitted.
  float fitted_w = word_wrap ? w : float(text_w_) + 2 * gutter;
  float fitted_h = float(text_h_) + 2 * gutter;
  int32_t grow = int32_t(fitted_w - w);
  // Chooses which edge stays put. If a 2000 twip box fits down to 1080, grow is -920: Right moves
  // x_min by +920 and keeps the right edge, Center moves it by +460, and the remaining modes keep
  // the left edge.
  if (auto_size_ == AutoSize::Center) box_.x_min -= grow / 2;
  else if (auto_size_ == AutoSize::Right) box_.x_min -= grow;
  box_.x_max = box_.x_min + int32_t(fitted_w);
  box_.y_max = box_.y_min + int32_t(fitted_h);
  // The characters were placed against the old box, so a changed size calls for another layout.
  if (int32_t(fitted_w) != int32_t(w) || int32_t(fitted_h) != int32_t(h)) layout_valid_ = false;
}

void EditText::set_auto_size(AutoSize mode) {
  auto_size_ = mode;
  text_changed();
}

// Walks whole characters, counting two units for those from 0x10000 up. For "a", a four-byte emoji
// and "b", index 3 gives byte 5, and so does index 2, which falls inside the pair. An index past
// the end gives the size of the text.
size_t EditText::byte_offset(size_t index) const {
  size_t i = 0, units = 0;
  while (i < text_.size() && units < index) {
    units += next_code(text_, i) >= 0x10000 ? 2 : 1;
  }
  return i;
}

size_t EditText::length() const {
  size_t units = 0;
  for (size_t i = 0; i < text_.size();) units += next_code(text_, i) >= 0x10000 ? 2 : 1;
  return units;
}

void EditText::change_formats(size_t begin, size_t end, const std::function<void(TextFormat&)>& change) {
  size_t from = byte_offset(begin), to = byte_offset(end);
  // The change runs once per byte, so for a multi-byte character it is called several times, each
  // on a separate copy of the format.
  for (size_t i = from; i < to && i < spans_.size(); ++i) change(spans_[i]);
  // The stored markup would no longer match the new formats, so it is replaced by the plain text.
  html_ = text_;
  text_changed();
}

std::vector<TextFormat> EditText::formats(size_t begin, size_t end) const {
  std::vector<TextFormat> out;
  size_t i = byte_offset(begin), to = byte_offset(end);
  while (i < to) {
    // One entry per character, read from its first byte; next_code then steps over the remaining
    // bytes.
    out.push_back(i < spans_.size() ? spans_[i] : format_);
    next_code(text_, i);
  }
  return out;
}

// The subset of markup old movies use: p/br line breaks, font colour, size
// and face, b/i/u; everything else is dropped, text kept.
void EditText::set_html_text(std::string html) {
  html_ = std::move(html);
  text_.clear();
  spans_.clear();
  // The bottom entry is the field's own format and is never popped, so stack.back() is valid
  // throughout.
  std::vector<TextFormat> stack{format_};
  size_t i = 0;
  while (i < html_.size()) {
    char c = html_[i];
    if (c == '<') {
      size_t end = html_.find('>', i);
      // A "<" that is never closed ends the parse, and the text after it is dropped.
      if (end == std::string::npos) break;
      std::string tag = lower(std::string_view(html_).substr(i + 1, end - i - 1));
      i = end + 1;
      bool closing = !tag.empty() && tag[0] == '/';
      // Cuts the name at the first space or slash, so "br/" gives "br". When neither is found,
      // npos less the offset is still longer than the tag, and substr takes the rest.
      std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", closing ? 1 : 0) - (closing ? 1 : 0));
      // An opening p breaks the line only if the text has not just done so. Two paragraphs "a" and
      // "b" thus give "a", break, "b", break, and the last break is removed after the loop.
      if (name == "br" || (closing && name == "p") || (name == "p" && !text_.empty() && text_.back() != '\n' && !closing)) {
        text_ += '\n';
        spans_.push_back(stack.back());
      }
      if (closing) {
        if (stack.size() > 1 && (name == "font" || name == "b" || name == "i" || name == "u" || name == "p")) stack.pop_back();
        continue;
      }
      if (name == "font" || name == "b" || name == "i" || name == "u" || name == "p") {
        TextFormat f = stack.back();
        if (name == "b") f.bold = true;
        if (name == "i") f.italic = true;
        if (name == "u") f.underline = true;
        std::string color = attribute(tag, "color");
        if (color.size() == 7 && color[0] == '#') {
          // Splits #ff8000 into red 255, green 128 and blue 0; a value in another form leaves the
          // inherited colour.
          uint32_t v = uint32_t(std::strtoul(color.c_str() + 1, nullptr, 16));
          f.color = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
        }
        std::string size = attribute(tag, "size");
        if (!size.empty()) {
          double s = std::atof(size.c_str());
          // Text that is not a number reads as 0 and is refused here, so the inherited size stays.
          if (s > 0 && s < 1000) f.size_px = float(s);
        }
        std::string face = attribute(tag, "face");
        if (!face.empty()) f.font = face;
        std::string align = attribute(tag, "align");
        if (align == "center") f.align = swf::TextAlign::Center;
        else if (align == "right") f.align = swf::TextAlign::Right;
        else if (align == "left") f.align = swf::TextAlign::Left;
        stack.push_back(f);
      }
      continue;
    }
    if (c == '&') {
      size_t end = html_.find(';', i);
      // Allows entity names of up to six characters, so a lone ampersand with a semicolon much
      // further on remains text.
      if (end != std::string::npos && end - i < 8) {
        std::string rep = decode_entity(std::string_view(html_).substr(i + 1, end - i - 1));
        if (!rep.empty()) {
          for (char r : rep) {
            text_ += r;
            spans_.push_back(stack.back());
          }
          i = end + 1;
          continue;
        }
      }
    }
    text_ += c;
    spans_.push_back(stack.back());
    ++i;
  }
  if (!text_.empty() && text_.back() == '\n') {
    text_.pop_back();
    spans_.pop_back();
  }
  text_changed();
}

// A far edge past the twips range is held at its end.
static int32_t far_edge(int32_t near, float pixels) {
  return saturate<int32_t>(double(near) + double(pixels) * 20);
}

void EditText::set_size(float w, float h) {
  // Written as negated comparisons so that NaN is refused along with negative sizes.
  if (!(w >= 0) || !(h >= 0)) return;
  box_.x_max = far_edge(box_.x_min, w);
  box_.y_max = far_edge(box_.y_min, h);
  layout_valid_ = false;
  invalidate();
}

// Works from const methods because the layout members are a mutable cache. The reference shows new
// contents after the next relayout.
const std::vector<EditText::Placed>& EditText::layout() const {
  if (!layout_valid_) relayout();
  return layout_;
}

// The layout() call is there for its effect: relayout sets text_w_, in twips.
double EditText::text_width() const { layout(); return text_w_ / 20; }
double EditText::text_height() const { layout(); return text_h_ / 20; }

// Returns a fraction of the em, which the caller multiplies by the text size: an advance of 512 in
// an em of 1024 gives 0.5. A character the outlines lack also takes half an em.
float EditText::GlyphSource::advance(uint32_t code) const {
  if (!outlines) return device_advance(device, code);
  int g = outlines->glyph_for_code(uint16_t(code));
  return g >= 0 ? outlines->glyphs[size_t(g)].advance / outlines->em_size : 0.5f;
}

// The definition's embedded font draws the text that asks for no other font;
// everything else is device text, named by the format or by the font the
// definition refers to (a field without either shows the format's default).
EditText::GlyphSource EditText::source_for(const TextFormat& f) const {
  GlyphSource s;
  const swf::FontDef* def_font = nullptr;
  if (Stage* stage = this->stage(); def_ && def_->font_id && stage) {
    const swf::Definition* d = stage->movie().find(def_->font_id);
    if (d && d->kind == swf::DefKind::Font) def_font = static_cast<const swf::FontDef*>(d);
  }
  bool def_face = f.font.empty() || (def_font && f.font == def_font->name);
  if (def_font && def_face && def_->use_outlines && !def_font->glyphs.empty()) s.outlines = def_font;
  else if (!have_device_fonts()) s.outlines = &device_font();
  if (s.outlines) {
    const swf::FontDef& o = *s.outlines;
    // A font that gives no ascent or descent gets 0.8 and 0.2 of the em, so its lines still have
    // height.
    s.metrics.ascent = o.ascent > 0 ? o.ascent / o.em_size : 0.8f;
    s.metrics.descent = o.descent > 0 ? o.descent / o.em_size : 0.2f;
    return s;
  }
  // The definition font's bold and italic carry over only while the text uses that font's face,
  // not when the format names another.
  bool def_bold = def_face && def_font && def_font->bold, def_italic = def_face && def_font && def_font->italic;
  std::string name = !f.font.empty() ? f.font : def_font && !def_font->name.empty() ? def_font->name : "Times New Roman";
  s.device = device_face(name, f.bold || def_bold, f.italic || def_italic);
  s.metrics = device_metrics(s.device);
  return s;
}

// Matches on font, bold and italic alone; size and colour are kept with each placed character, so
// 12 and 24 pixel text of one face share a source. The two vectors grow together and share their
// indexes.
uint16_t EditText::source_index(const TextFormat& f) const {
  for (size_t i = 0; i < source_formats_.size(); ++i) {
    const TextFormat& o = source_formats_[i];
    if (o.font == f.font && o.bold == f.bold && o.italic == f.italic) return uint16_t(i);
  }
  // The index has to fit in 16 bits, so once the table is full further faces fall back to the
  // first source.
  if (sources_.size() >= UINT16_MAX) return 0;
  sources_.push_back(source_for(f));
  source_formats_.push_back(f);
  return uint16_t(sources_.size() - 1);
}

void EditText::relayout() const {
  layout_.clear();
  lines_.clear();
  sources_.clear();
  source_formats_.clear();
  const float gutter = 40;  // 2 px on each side, as the format's players leave
  float left = box_.x_min + gutter + (def_ ? def_->left_margin : 0);
  float right = box_.x_max - gutter - (def_ ? def_->right_margin : 0);
  float y = box_.y_min + gutter;
  std::vector<Placed> line;
  float line_w = 0;
  const TextFormat* line_format = &format_;  // sizes an empty line
  swf::TextAlign align = format_.align;
  text_w_ = 0;
  size_t units = 0;  // UTF-16 position of the character at hand
  // Closes the gathered line: finds its height, sets baseline and alignment, moves its characters
  // to layout_, and advances y. Until then x is unaligned and y is 0. The argument is the text
  // position recorded for a line without characters.
  auto flush = [&](size_t empty_at) {
    float ascent = 0, descent = 0;
    if (line.empty()) {
      const FaceMetrics& m = sources_[source_index(*line_format)].metrics;
      ascent = line_format->size_px * 20 * m.ascent;
      descent = line_format->size_px * 20 * m.descent;
    }
    for (const Placed& p : line) {
      const FaceMetrics& m = sources_[p.source].metrics;
      // Mixed sizes share one baseline set by the tallest: with an ascent of 0.8, sizes 240 and
      // 480 put it at y + 384.
      ascent = std::max(ascent, p.size * m.ascent);
      descent = std::max(descent, p.size * m.descent);
    }
    float base = y + ascent;
    float shift = 0;
    if (align == swf::TextAlign::Center) shift = (right - left - line_w) / 2;
    else if (align == swf::TextAlign::Right) shift = right - left - line_w;
    for (Placed& p : line) {
      p.x += shift;
      p.y = base;
      layout_.push_back(p);
    }
    text_w_ = std::max(text_w_, double(line_w));
    // Taken after the characters were appended, so the line's first index is the new size less its
    // length; an empty line gets first equal to last.
    Line record{y, y + ascent + descent, layout_.size() - line.size(), layout_.size(), empty_at, empty_at};
    if (!line.empty()) {
      record.begin = line.front().index;
      record.end = line.back().index + (line.back().code >= 0x10000 ? 2 : 1);
    }
    lines_.push_back(record);
    y += ascent + descent + (def_ ? def_->leading : 0);
    line.clear();
    line_w = 0;
  };
  size_t i = 0;
  size_t last_space = SIZE_MAX;  // index in `line` after the last space
  while (i < text_.size()) {
    size_t at = i, index = units;
    uint32_t code = next_code(text_, i);
    units += code >= 0x10000 ? 2 : 1;
    const TextFormat& f = at < spans_.size() ? spans_[at] : format_;
    float size = f.size_px * 20;
    if (line.empty()) {
      line_format = &f;
      align = f.align;
    }
    if (code == '\n' || code == '\r') {
      // A carriage return followed by a line feed is one break but two positions, so units
      // advances for both.
      if (code == '\r' && i < text_.size() && text_[i] == '\n') ++i, ++units;
      flush(index);
      last_space = SIZE_MAX;
      continue;
    }
    uint16_t source = source_index(f);
    // Must be taken after source_index, which may add to the vector and move its elements.
    const GlyphSource& src = sources_[source];
    float adv = src.advance(code) * size;
    // Kerning pairs of an embedded font move this character against the last.
    if (!line.empty() && src.outlines && !src.outlines->kerning.empty() && line.back().source == source) {
      // The key has the left character in the high 16 bits and the right one in the low. The
      // adjustment goes into line_w, which is where this character will be placed.
      auto k = src.outlines->kerning.find(uint32_t(line.back().code) << 16 | (code & 0xffff));
      if (k != src.outlines->kerning.end()) line_w += k->second * size / src.outlines->em_size;
    }
    // A space never starts a new line but hangs over the edge, and a character wider than the
    // field still gets a line because an empty line is not broken.
    if (word_wrap && line_w + adv > right - left && !line.empty() && code != ' ') {
      if (last_space != SIZE_MAX && last_space < line.size()) {
        // Example with 1000 twips of room and 200 per character, text "ab cdef": at "e" the line
        // is full and last_space is 3. "ab " is flushed, "c" and "d" move from 600 and 800 to 0
        // and 200, and "e" follows at 400.
        std::vector<Placed> rest(line.begin() + long(last_space), line.end());
        line.resize(last_space);
        // The last element kept is the space, so its x gives the width without it, and centred or
        // right-aligned lines ignore the trailing space.
        line_w = line.empty() ? 0 : line.back().x - left;
        flush(index);
        float x0 = rest.empty() ? 0 : rest.front().x - left;
        for (Placed& p : rest) {
          p.x -= x0;
          line.push_back(p);
        }
        line_w = rest.empty() ? 0 : line.back().x - left + line.back().advance;
      } else {
        // With no space on the line, the word itself is split before this character.
        flush(index);
      }
      last_space = SIZE_MAX;
    }
    line.push_back({code, left + line_w, 0, size, f.color, adv, source, uint32_t(index)});
    line_w += adv;
    if (code == ' ') last_space = line.size();
  }
  if (!line.empty()) flush(units);
  // Measured before the empty last line is added, so that line does not count towards the height,
  // and an empty text measures 0.
  text_h_ = y - box_.y_min - gutter;
  // An empty text, or one ending in a line break, has an empty line after
  // it, where the caret can stand.
  if (lines_.empty() || (units > 0 && (text_.back() == '\n' || text_.back() == '\r'))) {
    // The caret's line takes the size of the last character, or of the field's format when there
    // is no text.
    line_format = spans_.empty() ? &format_ : &spans_.back();
    flush(units);
  }
  layout_valid_ = true;
}

static void draw_outline_glyph(DrawContext& ctx, const Matrix& field, const swf::FontDef& font, uint32_t code,
                               const EditText::Placed& p, const DisplayObject& obj) {
  int g = font.glyph_for_code(uint16_t(code));
  if (g < 0 || font.glyphs[size_t(g)].path.empty()) return;
  render::VectorShape shape;
  render::Layer l;
  l.paint.color = p.color;
  l.path = font.glyphs[size_t(g)].path;
  shape.layers.push_back(std::move(l));
  float s = p.size / font.em_size;
  // Leaves ctx.matrix changed; draw puts the field's matrix back after its loop.
  ctx.matrix = field * Matrix::translate(p.x, p.y) * Matrix::scale(s, s);
  ctx.draw_shape(obj, shape);
}

// The focused field's selection as a dark band behind its characters, or
// its caret where nothing is selected.
void EditText::draw_selection(DrawContext& ctx, const Matrix& text_space) const {
  if (!stage() || stage()->focused_text() != this || lines().empty()) return;
  // A field that cannot be edited shows a selection but no caret.
  if (!editable() && selection_begin() == selection_end()) return;
  render::VectorShape shape;
  render::Layer band;
  band.paint.color = {0, 0, 0, 255};
  auto rect = [&](float x0, float y0, float x1, float y1) {
    band.path.move_to({x0, y0});
    band.path.line_to({x1, y0});
    band.path.line_to({x1, y1});
    band.path.line_to({x0, y1});
    band.path.line_to({x0, y0});
  };
  if (selection_begin() == selection_end()) {
    const Line& line = lines_[line_of(caret_)];
    // Rounds down to a multiple of 20 twips: 115 becomes 100.
    float x = std::floor(caret_x(caret_) / 20) * 20;  // on a whole pixel, so it stays sharp
    rect(x, line.top, x + 20, line.bottom);
  } else {
    for (const Line& line : lines_)
      for (size_t i = line.first; i < line.last; ++i) {
        const Placed& p = layout_[i];
        if (p.index >= selection_begin() && p.index < selection_end()) rect(p.x, line.top, p.x + p.advance, line.bottom);
      }
  }
  if (band.path.empty()) return;
  shape.layers.push_back(std::move(band));
  ctx.matrix = text_space;
  ctx.draw_shape(*this, shape);
}

void EditText::draw(DrawContext& ctx) const {
  float w = float(box_.x_max - box_.x_min), h = float(box_.y_max - box_.y_min);
  if (border || background) {
    render::VectorShape box;
    render::Layer l;
    Point a{float(box_.x_min), float(box_.y_min)};
    l.path.move_to(a);
    l.path.line_to({a.x + w, a.y});
    l.path.line_to({a.x + w, a.y + h});
    l.path.line_to({a.x, a.y + h});
    l.path.line_to(a);
    if (background) {
      l.paint.color = background_color;
      // Pushes a copy, so the same outline can be turned into the border's stroke below and
      // painted over the fill.
      box.layers.push_back(l);
    }
    if (border) {
      l.stroke = true;
      l.style.width = 0;
      l.paint.color = border_color;
      box.layers.push_back(l);
    }
    ctx.draw_shape(*this, box);
  }
  Matrix saved = ctx.matrix;
  // Text stays inside the field's box (on an unrotated field, where the box
  // is a device rectangle).
  render::Canvas* canvas = ctx.renderer() && !ctx.collect ? &ctx.renderer()->canvas() : nullptr;
  IRect outer_clip = canvas ? canvas->clip() : IRect{};
  // Collecting leaves canvas null, so recorded bounds are not cut to the box.
  if (canvas && saved.b == 0 && saved.c == 0) {
    Point a = saved.apply({float(box_.x_min), float(box_.y_min)});
    Point b = saved.apply({float(box_.x_max), float(box_.y_max)});
    // Min and max allow for a mirrored field, and rounding outwards keeps partly covered edge
    // pixels. Saturation keeps huge coordinates within int.
    IRect box{saturate_floor<int>(std::min(a.x, b.x)), saturate_floor<int>(std::min(a.y, b.y)),
              saturate_ceil<int>(std::max(a.x, b.x)), saturate_ceil<int>(std::max(a.y, b.y))};
    canvas->set_clip(outer_clip.intersected(box));
  }
  // Scrolled text: the first line shown at the top, moved left by scroll_h.
  const std::vector<Line>& ls = lines();
  float scrolled = ls.empty() ? 0 : ls[size_t(scroll_v() - 1)].top - ls[0].top;
  Matrix text_space = saved * Matrix::translate(-scroll_h_ * 20, -scrolled);
  // Drawn before the characters so that they lie on top of the band.
  draw_selection(ctx, text_space);
  bool focused = stage() && stage()->focused_text() == this;
  // Without focus the range is 0 to 0, which no index falls into, so text keeps its own colour.
  size_t sel_begin = focused ? selection_begin() : 0, sel_end = focused ? selection_end() : 0;
  const std::vector<GlyphSource>& sources = this->sources();
  for (const Placed& p : layout()) {
    if (p.code == ' ' || (!ls.empty() && p.y < ls[0].top + scrolled)) continue;  // scrolled away above
    if (p.y - p.size > box_.y_max + scrolled) break;  // below the field
    uint32_t code = password() ? '*' : p.code;
    const GlyphSource& src = sources[p.source];
    // A copy, because the highlight colour must not be written into the cached layout.
    Placed shown = p;
    if (p.index >= sel_begin && p.index < sel_end) shown.color = {255, 255, 255, p.color.a};  // on the highlight
    if (src.outlines) draw_outline_glyph(ctx, text_space, *src.outlines, code, shown, *this);
    else draw_device_glyph(ctx, text_space * Matrix::translate(p.x, p.y), src.device, code, p.size, shown.color, *this);
  }
  ctx.matrix = saved;
  // Restores the outer clip, or objects drawn later would be cut to this field's box.
  if (canvas) canvas->set_clip(outer_clip);
}

}  // namespace brelvin::display
