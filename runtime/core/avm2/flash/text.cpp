// flash.text: TextField over the core's edit text, TextFormat, and the
// enumeration classes of their settings.
#include <cmath>

#include "avm2/flash/class_support.h"
#include "display/edit_text.h"

namespace brelvin::avm2 {

namespace {

// Natives of TextField reach the core through this lookup, which gives null when the value's node
// is not an edit text; they then return a default or do nothing. One getter and one setter serve a
// whole set of properties, told apart by a number that install_text attaches to each registration.
// Formats travel between the core and script objects through format_to_object and apply_format:
// null means "mixed" on the way out and "leave unchanged" on the way in. Ranges and selections are
// brought into bounds before characters are touched.
display::EditText* edit_text_of(Value v) {
  display::DisplayObject* n = node_of(v);
  return n && n->kind() == display::ObjectKind::EditText ? static_cast<display::EditText*>(n) : nullptr;
}

// These numbers are registered as native data in install_text and read back by text_get and
// text_set. A new property needs an entry here, a case in the getter, one in the setter if it is
// writable, and a member in the class table.
enum TextField { kText, kHtml, kColor, kTextWidth, kTextHeight, kBorder, kBackground, kWordWrap, kMultiline, kSelectable, kLength, kBorderColor, kBackgroundColor,
                 kScrollV, kMaxScrollV, kBottomScrollV, kScrollH, kMaxScrollH, kCaretIndex, kSelectionBegin, kSelectionEnd,
                 kSelectedText };

// Packs the channels as 0xRRGGBB and drops alpha: 255, 128, 0 becomes 0xFF8000, or 16744448.
Value rgb_value(Rgba c) { return Value::integer(c.r << 16 | c.g << 8 | c.b); }

Value text_get(Machine& m, Value self, const Value*, uint32_t) {
  display::EditText* t = edit_text_of(self);
  if (!t) return Value();
  // The running native carries the number of the property being read, which is how one function
  // can serve them all.
  switch (static_cast<TextField>(m.current_native()->native_data)) {
    case kText: return Value::string(m.str(std::string_view(t->text())));
    // A field that has no HTML text answers with its plain text.
    case kHtml: return Value::string(m.str(std::string_view(t->html_text().empty() ? t->text() : t->html_text())));
    case kColor: return rgb_value(t->format().color);
    case kTextWidth: return Value::number(t->text_width());
    case kTextHeight: return Value::number(t->text_height());
    case kBorder: return Value::boolean(t->border);
    case kBackground: return Value::boolean(t->background);
    case kWordWrap: return Value::boolean(t->word_wrap);
    case kMultiline: return Value::boolean(t->multiline);
    case kSelectable: return Value::boolean(t->selectable);
    // Counts UTF-16 units, as script strings do, not the UTF-8 bytes the core holds: "é" is two
    // bytes but has length 1.
    case kLength: return Value::integer(static_cast<int32_t>(utf8_to_utf16(t->text()).size()));
    case kBorderColor: return rgb_value(t->border_color);
    case kBackgroundColor: return rgb_value(t->background_color);
    case kScrollV: return Value::integer(t->scroll_v());
    case kMaxScrollV: return Value::integer(t->max_scroll_v());
    case kBottomScrollV: return Value::integer(t->bottom_scroll_v());
    case kScrollH: return Value::integer(int32_t(t->scroll_h()));
    case kMaxScrollH: return Value::integer(int32_t(t->max_scroll_h()));
    case kCaretIndex: return Value::integer(int32_t(t->caret()));
    case kSelectionBegin: return Value::integer(int32_t(t->selection_begin()));
    case kSelectionEnd: return Value::integer(int32_t(t->selection_end()));
    case kSelectedText: return Value::string(m.str(std::string_view(t->selected_text())));
  }
  return Value();
}

Value text_set(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  if (!t) return Value();
  Value v = arg(a, n, 0);
  // Replaces the three colour channels and leaves alpha as it was. 0x336699 gives 0x33, 0x66 and
  // 0x99; bits above the low 24 are ignored.
  auto set_rgb = [&](Rgba& c) {
    uint32_t x = m.to_uint32(v);
    c.r = static_cast<uint8_t>(x >> 16); c.g = static_cast<uint8_t>(x >> 8); c.b = static_cast<uint8_t>(x);
  };
  switch (static_cast<TextField>(m.current_native()->native_data)) {
    // Null and undefined empty the field instead of being converted to text.
    case kText: t->set_text(v.is_nullish() ? std::string() : m.to_utf8(v)); break;
    case kHtml: t->set_html_text(v.is_nullish() ? std::string() : m.to_utf8(v)); break;
    case kColor: {
      // All the text takes the colour, and so does text added later.
      display::TextFormat f = t->format();
      set_rgb(f.color);
      t->set_format(f);
      // Only the colour is written into each format, so mixed fonts, sizes and styles within the
      // text survive.
      t->change_formats(0, t->length(), [&](display::TextFormat& each) { each.color = f.color; });
      break;
    }
    case kBorder: t->border = m.to_boolean(v); break;
    case kBackground: t->background = m.to_boolean(v); break;
    case kWordWrap: t->word_wrap = m.to_boolean(v); break;
    case kMultiline: t->multiline = m.to_boolean(v); break;
    case kSelectable: t->selectable = m.to_boolean(v); break;
    case kBorderColor: set_rgb(t->border_color); break;
    case kBackgroundColor: set_rgb(t->background_color); break;
    case kScrollV: t->set_scroll_v(m.to_int32(v)); break;
    case kScrollH: t->set_scroll_h(m.to_int32(v)); break;
    default: break;  // read-only fields
  }
  // Runs after every case, because settings such as border and word_wrap are assigned directly as
  // plain fields.
  t->invalidate();
  return Value();
}

enum class Dimension { Width, Height };

// width and height: the field's box, not the transformed bounds.
Value box_size(Machine& m, Value self, const Value* a, uint32_t n, Dimension dimension) {
  display::EditText* t = edit_text_of(self);
  bool is_height = dimension == Dimension::Height;
  if (!t) {
    // Not a text node (a subclass made without one): the display object's.
    if (n != 0) return Value();
    // Without an edit text, reading falls back to the node's own size, or to 0 when there is no
    // node at all.
    display::DisplayObject* node = node_of(self);
    return Value::number(node ? (is_height ? node->height() : node->width()) : 0);
  }
  swf::Rect b = t->bounds();
  // Bounds are in twips, 20 to a pixel, so an x range of 0 to 2000 is 100 pixels wide.
  double w = (b.x_max - b.x_min) / 20.0, h = (b.y_max - b.y_min) / 20.0;
  // No argument means the property is being read. The box is multiplied by the field's scale, so a
  // 100 pixel box with a scale_x of 2 reads as 200; rotation plays no part.
  if (n == 0) return Value::number((is_height ? h : w) * (is_height ? t->scale_y() : t->scale_x()));
  double v = m.to_number(a[0]);
  // NaN, infinite and negative sizes are ignored and the box keeps its size.
  if (!std::isfinite(v) || v < 0) return Value();
  // set_size takes both dimensions, so the one not being set is passed back at its present value.
  t->set_size(static_cast<float>(is_height ? w : v), static_cast<float>(is_height ? v : h));
  return Value();
}
// Registered as both getter and setter; box_size tells the two apart by the argument count.
Value box_width(Machine& m, Value self, const Value* a, uint32_t n) { return box_size(m, self, a, n, Dimension::Width); }
Value box_height(Machine& m, Value self, const Value* a, uint32_t n) { return box_size(m, self, a, n, Dimension::Height); }

Value append_text(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  if (t) t->append_text(m.to_utf8(arg(a, n, 0)));
  return Value();
}

// A TextFormat of what the formats share; a field they differ in is null.
Value format_to_object(Machine& m, const std::vector<display::TextFormat>& formats) {
  Object* o = m.instantiate(m.find_class("flash.text.TextFormat"));
  Value v = Value::object(o);
  // The list must not be empty. get_default_format passes exactly one format, and get_text_format
  // substitutes the field's own when its range yields none.
  const display::TextFormat& f = formats.front();
  // Compares one field of each format with that of the first, so a single difference is enough:
  // sizes 12, 12 and 14 make size null.
  auto shared = [&](auto field) {
    for (const display::TextFormat& other : formats)
      if (!(field(other) == field(f))) return false;
    return true;
  };
  auto put = [&](const char* name, bool same, Value value) { m.set_public(v, name, same ? value : Value::null()); };
  // An empty font name is reported as the name below, but the comparison uses the stored names, so
  // an empty name and that same name written out count as different and give null.
  put("font", shared([](const display::TextFormat& x) { return x.font; }),
      f.font.empty() ? Value::string(m.intern("Times New Roman")) : Value::string(m.str(std::string_view(f.font))));
  put("size", shared([](const display::TextFormat& x) { return x.size_px; }), Value::number(f.size_px));
  // Alpha is left out of the comparison, so colours that differ only in alpha count as shared.
  put("color", shared([](const display::TextFormat& x) { return x.color.r << 16 | x.color.g << 8 | x.color.b; }),
      Value::integer(f.color.r << 16 | f.color.g << 8 | f.color.b));
  put("bold", shared([](const display::TextFormat& x) { return x.bold; }), Value::boolean(f.bold));
  put("italic", shared([](const display::TextFormat& x) { return x.italic; }), Value::boolean(f.italic));
  put("underline", shared([](const display::TextFormat& x) { return x.underline; }), Value::boolean(f.underline));
  // An alignment other than these three reads as "left".
  const char* align = f.align == swf::TextAlign::Center ? "center" : f.align == swf::TextAlign::Right ? "right" : f.align == swf::TextAlign::Justify ? "justify" : "left";
  put("align", shared([](const display::TextFormat& x) { return x.align; }), Value::string(m.intern(align)));
  return v;
}

// The fields a TextFormat sets (not null) over the format `f`.
void apply_format(Machine& m, Value fmt, display::TextFormat& f) {
  // Reads by property name, so an ordinary object with matching properties works as well as a
  // TextFormat, and a property it lacks counts as unset, just like null.
  auto field = [&](const char* k) { return m.get_public(fmt, k); };
  if (Value v = field("font"); !v.is_nullish()) f.font = m.to_utf8(v);
  if (Value v = field("size"); !v.is_nullish()) f.size_px = static_cast<float>(m.to_number(v));
  if (Value v = field("color"); !v.is_nullish()) {
    uint32_t c = m.to_uint32(v);
    // Alpha becomes 255, so a colour set through a format is opaque, whereas textColor keeps the
    // alpha already there.
    f.color = Rgba{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255};
  }
  if (Value v = field("bold"); !v.is_nullish()) f.bold = m.to_boolean(v);
  if (Value v = field("italic"); !v.is_nullish()) f.italic = m.to_boolean(v);
  if (Value v = field("underline"); !v.is_nullish()) f.underline = m.to_boolean(v);
  if (Value v = field("align"); !v.is_nullish()) {
    std::u16string s = m.to_string(v)->text();
    // Names other than these three, misspelt ones included, select left.
    f.align = s == u"center" ? swf::TextAlign::Center : s == u"right" ? swf::TextAlign::Right : s == u"justify" ? swf::TextAlign::Justify : swf::TextAlign::Left;
  }
}

Value get_default_format(Machine& m, Value self, const Value*, uint32_t) {
  display::EditText* t = edit_text_of(self);
  return t ? format_to_object(m, {t->format()}) : Value::null();
}

Value set_default_format(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  Value fmt = arg(a, n, 0);
  if (!t || !fmt.is_object()) return Value();
  // Starts from the present format so that fields the argument leaves null keep their values.
  display::TextFormat f = t->format();
  apply_format(m, fmt, f);
  t->set_format(f);
  return Value();
}

// The characters a (beginIndex, endIndex) pair names: both -1 (the default)
// is the whole text, an end of -1 the one character at beginIndex.
std::pair<size_t, size_t> text_range(Machine& m, display::EditText& t, const Value* a, uint32_t n, uint32_t first) {
  double length = double(t.length());
  // Positions stay doubles until they are in range, so negative, NaN and very large arguments can
  // be compared before the conversion to size_t.
  double begin = n > first ? m.to_number(a[first]) : -1;
  double end = n > first + 1 ? m.to_number(a[first + 1]) : -1;
  // Written as a negated test so that NaN is caught too. A negative begin selects the whole text
  // even when an end is given.
  if (!(begin >= 0)) return {0, t.length()};
  // With a begin of 3 and no end, the range becomes 3 to 4.
  if (!(end >= 0)) end = begin + 1;
  // Begin has to be limited first, because std::clamp below requires its lower bound not to exceed
  // its upper one.
  begin = std::min(begin, length);
  // In a text of 5 characters, (3, 10) becomes 3 to 5, (4, 2) becomes the empty range 4 to 4, and
  // (9, -1) becomes 5 to 5.
  end = std::clamp(end, begin, length);
  return {size_t(begin), size_t(end)};
}

Value get_text_format(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  if (!t) return Value::null();
  auto [begin, end] = text_range(m, *t, a, n, 0);
  std::vector<display::TextFormat> formats = t->formats(begin, end);
  // An empty range has no formats of its own, so the field's default format answers for it.
  return format_to_object(m, formats.empty() ? std::vector<display::TextFormat>{t->format()} : formats);
}

Value set_text_format(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  Value fmt = arg(a, n, 0);
  if (!t || !fmt.is_object()) return Value();
  // The range starts at argument 1 here because argument 0 is the format; in getTextFormat it
  // starts at 0.
  auto [begin, end] = text_range(m, *t, a, n, 1);
  // Each format in the range is changed on its own, so an object that sets only bold leaves
  // differing fonts and sizes as they were.
  t->change_formats(begin, end, [&](display::TextFormat& f) { apply_format(m, fmt, f); });
  return Value();
}

// Indexed by display::AutoSize, and the index is cast back to it when setting, so the order must
// match that enumeration.
const char* const kAutoSizeNames[] = {"none", "left", "center", "right"};

Value get_auto_size(Machine& m, Value self, const Value*, uint32_t) {
  display::EditText* t = edit_text_of(self);
  // A value without an edit text reads as "none".
  return Value::string(m.intern(kAutoSizeNames[t ? int(t->auto_size()) : 0]));
}

Value set_auto_size(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = edit_text_of(self);
  if (!t) return Value();
  std::u16string mode = m.to_string(arg(a, n, 0))->text();
  for (int i = 0; i < 4; ++i) {
    std::string_view name = kAutoSizeNames[i];
    // The table names are plain ASCII, so widening them byte by byte gives their UTF-16 form. The
    // match is exact, including case.
    if (mode == std::u16string(name.begin(), name.end())) {
      t->set_auto_size(display::AutoSize(i));
      return Value();
    }
  }
  // Reached when no name matched; the field keeps its earlier mode.
  return m.throw_error(ErrorCode::ParameterNotAccepted, {"autoSize"});
}

// setSelection(begin, end): negative positions count as 0, past the end as
// the end.
Value set_selection(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::EditText* t = edit_text_of(self)) {
    // Negatives are raised to 0 before the cast, since -1 as a size_t would be a huge position.
    // The upper limit is left to the edit text.
    auto position = [&](int i) { return size_t(std::max(0, m.to_int32(arg(a, n, i)))); };
    t->set_selection(position(0), position(1));
  }
  return Value();
}

Value replace_selected_text(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::EditText* t = edit_text_of(self)) t->replace_selection(m.to_utf8(arg(a, n, 0)));
  return Value();
}

// Takes the constructor arguments in the order of the list below. Those left out become null,
// which apply_format reads as "not set": with "Arial" and 12 given, font and size are set and the
// other eleven stay null.
Value text_format_init(Machine& m, Value self, const Value* a, uint32_t n) {
  const char* fields[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                          "leftMargin", "rightMargin", "indent", "leading"};
  // The bound is the length of the list above and has to change with it.
  for (uint32_t i = 0; i < 13; ++i) m.set_public(self, fields[i], i < n ? a[i] : Value::null());
  return Value();
}

}  // namespace

void install_text(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  // The base class is looked up by name, so the display classes have to be installed before this
  // function runs.
  Class* field = m.define_class("flash.text", "TextField", m.find_class("flash.display.InteractiveObject"));
  // Members declared as stored only hold what scripts assign to them; no native here passes them
  // on to the edit text.
  declare_members(m, field, {
      Member::property("text", text_get, text_set, kText),
      Member::property("htmlText", text_get, text_set, kHtml),
      Member::property("textColor", text_get, text_set, kColor),
      Member::getter("textWidth", text_get, kTextWidth),
      Member::getter("textHeight", text_get, kTextHeight),
      Member::property("border", text_get, text_set, kBorder),
      Member::property("background", text_get, text_set, kBackground),
      Member::property("wordWrap", text_get, text_set, kWordWrap),
      Member::property("multiline", text_get, text_set, kMultiline),
      Member::property("selectable", text_get, text_set, kSelectable),
      Member::getter("length", text_get, kLength),
      Member::property("borderColor", text_get, text_set, kBorderColor),
      Member::property("backgroundColor", text_get, text_set, kBackgroundColor),
      Member::property("width", box_width, box_width),
      Member::property("height", box_height, box_height),
      Member::property("autoSize", get_auto_size, set_auto_size),
      Member::property("defaultTextFormat", get_default_format, set_default_format),
      Member::method("getTextFormat", get_text_format),
      Member::method("setTextFormat", set_text_format),
      Member::method("appendText", append_text),
      Member::stored("embedFonts"),
      Member::stored("type"),
      Member::stored("antiAliasType"),
      Member::stored("gridFitType"),
      Member::stored("maxChars"),
      Member::stored("restrict"),
      Member::stored("displayAsPassword"),
      Member::stored("condenseWhite"),
      Member::stored("styleSheet"),
      Member::stored("sharpness"),
      Member::stored("thickness"),
      Member::property("scrollV", text_get, text_set, kScrollV),
      Member::property("scrollH", text_get, text_set, kScrollH),
      Member::getter("maxScrollV", text_get, kMaxScrollV),
      Member::getter("bottomScrollV", text_get, kBottomScrollV),
      Member::getter("maxScrollH", text_get, kMaxScrollH),
      Member::getter("caretIndex", text_get, kCaretIndex),
      Member::getter("selectionBeginIndex", text_get, kSelectionBegin),
      Member::getter("selectionEndIndex", text_get, kSelectionEnd),
      Member::getter("selectedText", text_get, kSelectedText),
      Member::method("setSelection", set_selection),
      Member::method("replaceSelectedText", replace_selected_text),
      Member::stored("mouseWheelEnabled"),
  });
  Class* format = m.define_class("flash.text", "TextFormat", object);
  // Gives each new TextFormat its full set of fields, with null for those not supplied.
  format->native_init = text_format_init;
  enumeration_classes(m, "flash.text", {
      {"TextFieldAutoSize", "NONE=none,LEFT=left,CENTER=center,RIGHT=right"},
      {"TextFormatAlign", "LEFT=left,CENTER=center,RIGHT=right,JUSTIFY=justify"},
      {"TextFieldType", "DYNAMIC=dynamic,INPUT=input"},
      {"AntiAliasType", "NORMAL=normal,ADVANCED=advanced"},
  });
  m.define_class("flash.text", "StaticText", m.find_class("flash.display.DisplayObject"));
  m.define_class("flash.text", "Font", object);
}

}  // namespace brelvin::avm2
