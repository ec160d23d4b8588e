// Dynamic and input text fields. Text is laid out in lines with the field's
// font (embedded glyphs, or the bundled device font) and wrapped when asked.
#pragma once
#include <functional>
#include <string>
#include <vector>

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
  // Input fields: what the keyboard does while the field has the focus.
  bool editable() const { return def_ ? !def_->read_only : false; }
  void type(uint32_t code);  // appends a character (up to the maximum length)
  void erase_last();
  bool border = false, background = false, word_wrap = false, multiline = false, selectable = true;
  Rgba border_color{0, 0, 0, 255}, background_color{255, 255, 255, 255};
  // The laid-out text's extent in pixels, without the field's gutter.
  double text_width() const;
  double text_height() const;

  swf::Rect bounds() const override { return box_; }
  void draw(DrawContext& ctx) const override;

  // One laid-out character: where it sits and how it is drawn.
  struct Placed {
    uint32_t code;
    float x, y;  // twips, baseline origin
    float size;  // twips
    Rgba color;
  };
  const std::vector<Placed>& layout() const;

 private:
  void relayout() const;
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
  mutable std::vector<Placed> layout_;
  mutable bool layout_valid_ = false;
  mutable double text_w_ = 0, text_h_ = 0;
};

}  // namespace brelvin::display
