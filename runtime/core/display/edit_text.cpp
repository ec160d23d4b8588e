#include "display/edit_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "display/draw_context.h"
#include "display/stage.h"
#include "display/device_font.h"

namespace brelvin::display {
namespace {

// Decodes one UTF-8 sequence; bad bytes come out as themselves (Latin-1),
// which is what old movies with 8-bit text mean.
uint32_t next_code(const std::string& s, size_t& i) {
  uint8_t c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  int extra = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
  if (!extra || i + size_t(extra) > s.size()) return c;
  uint32_t v = c & (0x3f >> extra);
  for (int k = 0; k < extra; ++k) {
    uint8_t b = uint8_t(s[i + size_t(k)]);
    if ((b & 0xc0) != 0x80) return c;
    v = v << 6 | (b & 0x3f);
  }
  i += size_t(extra);
  return v;
}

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
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

std::string decode_entity(std::string_view e) {
  if (e == "lt") return "<";
  if (e == "gt") return ">";
  if (e == "amp") return "&";
  if (e == "quot") return "\"";
  if (e == "apos") return "'";
  if (e == "nbsp") return "\xc2\xa0";
  return {};
}

}  // namespace

EditText::EditText(const swf::EditTextDef* def) : DisplayObject(ObjectKind::EditText), def_(def) {
  if (def_) {
    box_ = def_->bounds;
    format_.size_px = def_->height / 20.f;
    format_.color = def_->color;
    format_.align = def_->align;
    border = background = def_->border;
    word_wrap = def_->word_wrap;
    multiline = def_->multiline;
    selectable = !def_->no_select;
    variable_ = def_->variable_name;
    if (def_->html) set_html_text(def_->initial_text);
    else set_text(def_->initial_text);
  } else {
    box_ = {0, 100 * 20, 0, 100 * 20};
  }
}

void EditText::set_text(std::string text) {
  text_ = std::move(text);
  html_ = text_;
  spans_.assign(text_.size(), format_);
  text_changed();
}

void EditText::append_text(const std::string& more) {
  text_ += more;
  html_ = text_;
  spans_.resize(text_.size(), format_);
  text_changed();
}

void EditText::text_changed() {
  layout_valid_ = false;
  invalidate();
  if (auto_size_ == AutoSize::None) return;
  const float gutter = 40;
  float w = float(box_.x_max - box_.x_min), h = float(box_.y_max - box_.y_min);
  layout();
  float fitted_w = word_wrap ? w : float(text_w_) + 2 * gutter;
  float fitted_h = float(text_h_) + 2 * gutter;
  int32_t grow = int32_t(fitted_w - w);
  if (auto_size_ == AutoSize::Center) box_.x_min -= grow / 2;
  else if (auto_size_ == AutoSize::Right) box_.x_min -= grow;
  box_.x_max = box_.x_min + int32_t(fitted_w);
  box_.y_max = box_.y_min + int32_t(fitted_h);
  if (int32_t(fitted_w) != int32_t(w) || int32_t(fitted_h) != int32_t(h)) layout_valid_ = false;
}

void EditText::set_auto_size(AutoSize mode) {
  auto_size_ = mode;
  text_changed();
}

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
  for (size_t i = from; i < to && i < spans_.size(); ++i) change(spans_[i]);
  html_ = text_;
  text_changed();
}

std::vector<TextFormat> EditText::formats(size_t begin, size_t end) const {
  std::vector<TextFormat> out;
  size_t i = byte_offset(begin), to = byte_offset(end);
  while (i < to) {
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
  std::vector<TextFormat> stack{format_};
  size_t i = 0;
  while (i < html_.size()) {
    char c = html_[i];
    if (c == '<') {
      size_t end = html_.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = lower(std::string_view(html_).substr(i + 1, end - i - 1));
      i = end + 1;
      bool closing = !tag.empty() && tag[0] == '/';
      std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", closing ? 1 : 0) - (closing ? 1 : 0));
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
          uint32_t v = uint32_t(std::strtoul(color.c_str() + 1, nullptr, 16));
          f.color = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
        }
        std::string size = attribute(tag, "size");
        if (!size.empty()) {
          double s = std::atof(size.c_str());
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

void EditText::type(uint32_t code) {
  size_t count = 0;
  for (size_t i = 0; i < text_.size();) {
    next_code(text_, i);
    ++count;
  }
  if (def_ && def_->max_length && count >= def_->max_length) return;
  std::string add;
  if (code < 0x80) {
    add += char(code);
  } else if (code < 0x800) {
    add += char(0xc0 | code >> 6), add += char(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    add += char(0xe0 | code >> 12), add += char(0x80 | (code >> 6 & 0x3f)), add += char(0x80 | (code & 0x3f));
  } else {
    return;
  }
  TextFormat f = spans_.empty() ? format_ : spans_.back();
  text_ += add;
  html_ = text_;
  spans_.resize(text_.size(), f);
  text_changed();
}

void EditText::erase_last() {
  if (text_.empty()) return;
  size_t cut = text_.size() - 1;
  while (cut > 0 && (uint8_t(text_[cut]) & 0xc0) == 0x80) --cut;
  text_.resize(cut);
  spans_.resize(cut);
  html_ = text_;
  text_changed();
}

// A far edge past the twips range is held at its end.
static int32_t far_edge(int32_t near, float pixels) {
  return saturate<int32_t>(double(near) + double(pixels) * 20);
}

void EditText::set_size(float w, float h) {
  if (!(w >= 0) || !(h >= 0)) return;
  box_.x_max = far_edge(box_.x_min, w);
  box_.y_max = far_edge(box_.y_min, h);
  layout_valid_ = false;
  invalidate();
}

const std::vector<EditText::Placed>& EditText::layout() const {
  if (!layout_valid_) relayout();
  return layout_;
}

double EditText::text_width() const { layout(); return text_w_ / 20; }
double EditText::text_height() const { layout(); return text_h_ / 20; }

static const swf::FontDef* font_of(const EditText& t) {
  const swf::EditTextDef* def = t.definition();
  Stage* stage = t.stage();
  if (def && def->font_id && def->use_outlines && stage) {
    const swf::Definition* d = stage->movie().find(def->font_id);
    if (d && d->kind == swf::DefKind::Font && !static_cast<const swf::FontDef*>(d)->glyphs.empty())
      return static_cast<const swf::FontDef*>(d);
  }
  return &device_font();
}

void EditText::relayout() const {
  layout_.clear();
  const swf::FontDef& font = *font_of(*this);
  const float gutter = 40;  // 2 px on each side, as the format's players leave
  float left = box_.x_min + gutter + (def_ ? def_->left_margin : 0);
  float right = box_.x_max - gutter - (def_ ? def_->right_margin : 0);
  float y = box_.y_min + gutter;
  std::vector<Placed> line;
  float line_w = 0, line_size = format_.size_px * 20;
  swf::TextAlign align = format_.align;
  text_w_ = 0;
  auto advance_of = [&](uint32_t code, float size) {
    int g = font.glyph_for_code(uint16_t(code));
    float adv = g >= 0 ? font.glyphs[size_t(g)].advance : font.em_size / 2;
    return adv * size / font.em_size;
  };
  auto flush = [&] {
    float ascent = font.ascent > 0 ? font.ascent / font.em_size : 0.8f;
    float descent = font.descent > 0 ? font.descent / font.em_size : 0.2f;
    float base = y + line_size * ascent;
    float shift = 0;
    if (align == swf::TextAlign::Center) shift = (right - left - line_w) / 2;
    else if (align == swf::TextAlign::Right) shift = right - left - line_w;
    for (Placed& p : line) {
      p.x += shift;
      p.y = base;
      layout_.push_back(p);
    }
    text_w_ = std::max(text_w_, double(line_w));
    y += line_size * (ascent + descent) + (def_ ? def_->leading : 0);
    line.clear();
    line_w = 0;
  };
  size_t i = 0;
  size_t last_space = SIZE_MAX;  // index in `line` after the last space
  while (i < text_.size()) {
    size_t at = i;
    uint32_t code = next_code(text_, i);
    const TextFormat& f = at < spans_.size() ? spans_[at] : format_;
    float size = f.size_px * 20;
    if (line.empty()) {
      line_size = size;
      align = f.align;
    }
    line_size = std::max(line_size, size);
    if (code == '\n' || code == '\r') {
      if (code == '\r' && i < text_.size() && text_[i] == '\n') ++i;
      flush();
      last_space = SIZE_MAX;
      continue;
    }
    float adv = advance_of(code, size);
    // Kerning pairs of an embedded font move this character against the last.
    if (!line.empty() && !font.kerning.empty()) {
      auto k = font.kerning.find(uint32_t(line.back().code) << 16 | (code & 0xffff));
      if (k != font.kerning.end()) line_w += k->second * size / font.em_size;
    }
    if (word_wrap && line_w + adv > right - left && !line.empty() && code != ' ') {
      if (last_space != SIZE_MAX && last_space < line.size()) {
        std::vector<Placed> rest(line.begin() + long(last_space), line.end());
        line.resize(last_space);
        line_w = line.empty() ? 0 : line.back().x - left;
        flush();
        float x0 = rest.empty() ? 0 : rest.front().x - left;
        for (Placed& p : rest) {
          p.x -= x0;
          line.push_back(p);
        }
        line_w = rest.empty() ? 0 : (line.back().x - left + advance_of(line.back().code, line.back().size));
      } else {
        flush();
      }
      last_space = SIZE_MAX;
    }
    line.push_back({code, left + line_w, 0, size, f.color});
    line_w += adv;
    if (code == ' ') last_space = line.size();
  }
  if (!line.empty()) flush();
  text_h_ = y - box_.y_min - gutter;
  layout_valid_ = true;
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
  const swf::FontDef& font = *font_of(*this);
  Matrix saved = ctx.matrix;
  // Text stays inside the field's box (on an unrotated field, where the box
  // is a device rectangle).
  render::Canvas* canvas = ctx.renderer() && !ctx.collect ? &ctx.renderer()->canvas() : nullptr;
  IRect outer_clip = canvas ? canvas->clip() : IRect{};
  if (canvas && saved.b == 0 && saved.c == 0) {
    Point a = saved.apply({float(box_.x_min), float(box_.y_min)});
    Point b = saved.apply({float(box_.x_max), float(box_.y_max)});
    IRect box{saturate_floor<int>(std::min(a.x, b.x)), saturate_floor<int>(std::min(a.y, b.y)),
              saturate_ceil<int>(std::max(a.x, b.x)), saturate_ceil<int>(std::max(a.y, b.y))};
    canvas->set_clip(outer_clip.intersected(box));
  }
  for (const Placed& p : layout()) {
    if (p.code == ' ' || (def_ && def_->password)) {
      if (!(def_ && def_->password) || p.code == ' ') continue;
    }
    uint32_t code = def_ && def_->password ? '*' : p.code;
    int g = font.glyph_for_code(uint16_t(code));
    if (g < 0 || font.glyphs[size_t(g)].path.empty()) continue;
    if (p.y > box_.y_max + p.size) break;  // below the field
    render::VectorShape shape;
    render::Layer l;
    l.paint.color = p.color;
    l.path = font.glyphs[size_t(g)].path;
    shape.layers.push_back(std::move(l));
    float s = p.size / font.em_size;
    ctx.matrix = saved * Matrix::translate(p.x, p.y) * Matrix::scale(s, s);
    ctx.draw_shape(*this, shape);
  }
  ctx.matrix = saved;
  if (canvas) canvas->set_clip(outer_clip);
}

}  // namespace brelvin::display
