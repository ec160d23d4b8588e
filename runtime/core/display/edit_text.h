// Dynamic and input text fields. Text is laid out in lines with the field's
// font (embedded glyphs, or the bundled device font) and wrapped when asked.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "display/device_fonts.h"
#include "display/display_object.h"

namespace brelvin::display {

struct TextFormat {
  std::string font;  // family name; empty = the definition's font
  float size_px = 12;
  Rgba color{0, 0, 0, 255};
  bool bold = false, italic = false, underline = false;
  swf::TextAlign align = swf::TextAlign::Left;
};

// How a field's box follows its text: not at all, or fitted to it keeping
// the left edge, the centre or the right edge in place.
enum class AutoSize { None, Left, Center, Right };

class EditText : public DisplayObject {
 public:
  explicit EditText(const swf::EditTextDef* def);
  // Plain text; html_text keeps the markup given (a supported subset: p, br,
  // font color/size/face, b, i, u).
  const std::string& text() const { return text_; }
  void set_text(std::string text);
  const std::string& html_text() const { return html_; }
  void set_html_text(std::string html);
  void append_text(const std::string& more);  // in the default format
  // The default format: what new text takes. Text already there keeps its
  // own formats (see change_formats).
  const TextFormat& format() const { return format_; }
  void set_format(const TextFormat& f) { format_ = f; invalidate(); }
  // Characters are counted in UTF-16 units, as scripts count them; ranges
  // are clamped to the text.
  size_t length() const;
  // Applies `change` to the format of each character in [begin, end).
  void change_formats(size_t begin, size_t end, const std::function<void(TextFormat&)>& change);
  // The formats of the characters in [begin, end), one per character.
  std::vector<TextFormat> formats(size_t begin, size_t end) const;
  AutoSize auto_size() const { return auto_size_; }
  void set_auto_size(AutoSize mode);
  const swf::EditTextDef* definition() const { return def_; }
  // AVM1 variable binding name, empty when none.
  const std::string& variable() const { return variable_; }
  void set_size(float width_px, float height_px);
  // Input fields take typing; selectable fields take the caret and selection.
  bool editable() const { return def_ ? !def_->read_only : false; }
  bool password() const { return def_ && def_->password; }

  // Editing (text_editing.cpp): a caret, and a selection from the anchor to
  // the caret; positions count UTF-16 units like the character ranges.
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  size_t selection_begin() const { return std::min(anchor_, caret_); }
  size_t selection_end() const { return std::max(anchor_, caret_); }
  void set_selection(size_t anchor, size_t caret);
  // The selection's text; nothing from a password field.
  std::string selected_text() const;
  // Replaces the selection with typed, pasted or composed text, as much of
  // it as the maximum length leaves room for; a single-line field takes no
  // line breaks. The caret ends after it.
  void replace_selection(const std::string& utf8);
  // Deletes the selection, else the character before (or after) the caret.
  void erase(bool forward);
  enum class Motion { Left, Right, Up, Down, LineStart, LineEnd, TextStart, TextEnd };
  // Moves the caret; `extend` keeps the anchor, so the selection grows.
  void move_caret(Motion motion, bool extend);
  // The caret position nearest a point in the field's own space (twips).
  size_t index_at(Point local) const;

  // Scrolling: lines count from 1, the horizontal scroll is in pixels.
  int scroll_v() const;
  void set_scroll_v(int line);
  int max_scroll_v() const;
  int bottom_scroll_v() const;  // the last line shown whole (at least scroll_v)
  double scroll_h() const { return scroll_h_; }
  void set_scroll_h(double pixels);
  double max_scroll_h() const;
  bool border = false, background = false, word_wrap = false, multiline = false, selectable = true;
  Rgba border_color{0, 0, 0, 255}, background_color{255, 255, 255, 255};
  // The laid-out text's extent in pixels, without the field's gutter.
  double text_width() const;
  double text_height() const;

  swf::Rect bounds() const override { return box_; }
  void draw(DrawContext& ctx) const override;

  // Where a character's glyphs come from: outlines (the movie's embedded
  // font, or the bundled one when the system has no fonts) or a device face.
  struct GlyphSource {
    const swf::FontDef* outlines = nullptr;
    DeviceFace device;
    FaceMetrics metrics;
    float advance(uint32_t code) const;  // ems
  };
  // One laid-out character: where it sits and how it is drawn.
  struct Placed {
    uint32_t code;
    float x, y;  // twips, baseline origin, before scrolling
    float size;  // twips
    Rgba color;
    float advance;  // twips
    uint16_t source;  // index in sources()
    uint32_t index;   // of the character in the text, in UTF-16 units
  };
  const std::vector<Placed>& layout() const;
  // One laid-out line: its band (twips, before scrolling), its characters
  // in layout(), and the text positions it spans (line break excluded).
  struct Line {
    float top, bottom;
    size_t first, last;  // layout()[first, last)
    size_t begin, end;   // UTF-16 positions
  };
  const std::vector<Line>& lines() const { layout(); return lines_; }
  const std::vector<GlyphSource>& sources() const { layout(); return sources_; }

 private:
  void relayout() const;
  GlyphSource source_for(const TextFormat& f) const;
  uint16_t source_index(const TextFormat& f) const;
  // After the text or its formats changed: a new layout, and the box fitted
  // to it when the field sizes itself.
  void text_changed();
  // Byte offset in text_ of the character at a UTF-16 index (clamped).
  size_t byte_offset(size_t index) const;
  const swf::EditTextDef* def_;
  AutoSize auto_size_ = AutoSize::None;
  std::string text_, html_, variable_;
  TextFormat format_;
  swf::Rect box_;
  std::vector<TextFormat> spans_;  // format per byte of text_ (all bytes of a character alike)
  // The line holding a text position, and where the caret at it stands.
  size_t line_of(size_t index) const;
  float caret_x(size_t index) const;
  // Scrolls just enough to show the caret.
  void reveal_caret();
  void draw_selection(DrawContext& ctx, const Matrix& text_space) const;
  size_t caret_ = 0, anchor_ = 0;
  int scroll_v_ = 1;
  double scroll_h_ = 0;
  mutable std::vector<Placed> layout_;
  mutable std::vector<Line> lines_;
  mutable std::vector<GlyphSource> sources_;
  mutable std::vector<TextFormat> source_formats_;  // the format each source was made for
  mutable bool layout_valid_ = false;
  mutable double text_w_ = 0, text_h_ = 0;
};

}  // namespace brelvin::display
