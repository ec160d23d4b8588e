// Button, TextField, TextFormat and Color.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/display_host.h"

namespace brelvin::avm1 {

namespace {

// Returns null unless the receiver refers to a text field, and the TextField methods below then do
// nothing and return undefined.
display::EditText* self_text(const Value& self) {
  DisplayObjectRef* r = Avm1Host::as_ref(self);
  return r ? r->text() : nullptr;
}

// Body of the Button and TextField class functions, which exist so that scripts can reach the
// names and their prototypes.
Value nothing(Machine&, Value, const Value*, int) { return Value(); }

// TextFormat objects are plain objects with these fields; null means "not
// set" (a mixed format).
const char* const kFormatFields[] = {"font", "size", "color", "bold", "italic", "underline", "align"};

// Arguments follow the order of kFormatFields, and those not given become null.
// TextFormat("Arial", 12) sets font and size and leaves the other five null. format_object calls
// this with no arguments to get an object with every field null.
Value text_format_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.text_format);
  for (int i = 0; i < 7; ++i) m.put(o, kFormatFields[i], i < argc ? args[i] : Value::null());
  return Value::object(o);
}

const char* align_name(swf::TextAlign a) {
  switch (a) {
    case swf::TextAlign::Right: return "right";
    case swf::TextAlign::Center: return "center";
    case swf::TextAlign::Justify: return "justify";
    default: return "left";
  }
}

// A TextFormat of what the formats share; a field they differ in is null.
Value format_object(Machine& m, const std::vector<display::TextFormat>& formats) {
  Value none;
  Value made = text_format_construct(m, none, nullptr, 0);
  Object* o = made.o;
  // The list must not be empty. Callers make sure of that by passing the field's own format when
  // there is no other.
  const display::TextFormat& f = formats.front();
  // Compares one field of every format with that of the first. For a 12-pixel bold run and a
  // 12-pixel plain run, size is shared and comes out as 12, while bold differs and comes out as
  // null.
  auto shared = [&](auto field) {
    for (const display::TextFormat& other : formats)
      if (!(field(other) == field(f))) return false;
    return true;
  };
  auto put = [&](const char* name, bool same, Value value) { m.put(o, name, same ? value : Value::null()); };
  // An empty font name is reported to scripts as a default name; the comparison still uses the
  // stored names.
  put("font", shared([](const display::TextFormat& x) { return x.font; }), m.text(f.font.empty() ? "Times New Roman" : f.font));
  put("size", shared([](const display::TextFormat& x) { return x.size_px; }), Value::number(f.size_px));
  // Packs the channels into one number, as scripts write colours: 255, 128, 0 becomes 0xFF8000.
  // Alpha takes no part.
  put("color", shared([](const display::TextFormat& x) { return x.color.r << 16 | x.color.g << 8 | x.color.b; }),
      Value::number(double(f.color.r << 16 | f.color.g << 8 | f.color.b)));
  put("bold", shared([](const display::TextFormat& x) { return x.bold; }), Value::boolean(f.bold));
  put("italic", shared([](const display::TextFormat& x) { return x.italic; }), Value::boolean(f.italic));
  put("underline", shared([](const display::TextFormat& x) { return x.underline; }), Value::boolean(f.underline));
  put("align", shared([](const display::TextFormat& x) { return x.align; }), m.text(align_name(f.align)));
  return made;
}

// The fields a TextFormat object sets (not null) over the format `f`.
void apply_format(Machine& m, Object* o, display::TextFormat& f) {
  // Null and undefined both mean that the field keeps its value in `f`, so an object returned by
  // format_object can be applied again without flattening the fields that were mixed.
  Value v = m.get(o, "font");
  if (!v.is_nullish()) f.font = m.to_string(v);
  v = m.get(o, "size");
  if (!v.is_nullish()) f.size_px = float(m.to_number(v));
  v = m.get(o, "color");
  if (!v.is_nullish()) {
    uint32_t c = to_uint32(m.to_number(v));
    // Scripts give no alpha here, so a colour that is set is made fully opaque.
    f.color = Rgba{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
  }
  v = m.get(o, "bold");
  if (!v.is_nullish()) f.bold = m.to_bool(v);
  v = m.get(o, "italic");
  if (!v.is_nullish()) f.italic = m.to_bool(v);
  v = m.get(o, "underline");
  if (!v.is_nullish()) f.underline = m.to_bool(v);
  v = m.get(o, "align");
  if (!v.is_nullish()) {
    std::string a = m.to_string(v);
    // Alignment names must match exactly; an unknown name falls back to left.
    f.align = a == "right" ? swf::TextAlign::Right : a == "center" ? swf::TextAlign::Center
              : a == "justify" ? swf::TextAlign::Justify : swf::TextAlign::Left;
  }
}

// The characters named by `count` index arguments: none is the whole text,
// one the character there, two the range [begin, end).
std::pair<size_t, size_t> text_range(Machine& m, display::EditText& t, const Value* args, int count) {
  double length = double(t.length());
  if (count <= 0) return {0, t.length()};
  double begin = m.to_number(args[0]);
  double end = count > 1 ? m.to_number(args[1]) : begin + 1;
  // Written as a negation so that NaN is caught together with negative numbers. The end was worked
  // out before this line from the value as given, so a single index of -2 has end -1 and yields
  // the empty range {0, 0}.
  if (!(begin >= 0)) begin = 0;
  // The begin must be limited to the length first, because clamp requires its lower bound not to
  // exceed the upper one. With length 5, (3, 99) gives {3, 5} and (4, 2) gives {4, 4}.
  begin = std::min(begin, length);
  end = std::isnan(end) ? begin : std::clamp(end, begin, length);
  return {size_t(begin), size_t(end)};
}

// getTextFormat([begin, [end]])
Value tf_get_format(Machine& m, Value self, const Value* args, int argc) {
  display::EditText* t = self_text(self);
  if (!t) return Value();
  auto [begin, end] = text_range(m, *t, args, std::min(argc, 2));
  std::vector<display::TextFormat> formats = t->formats(begin, end);
  // A range without characters has no formats of its own, so the format for new text stands in and
  // format_object gets at least one entry.
  return format_object(m, formats.empty() ? std::vector<display::TextFormat>{t->format()} : formats);
}

Value tf_get_new_format(Machine& m, Value self, const Value*, int) {
  display::EditText* t = self_text(self);
  return t ? format_object(m, {t->format()}) : Value();
}

// setTextFormat([begin, [end,]] format): the format is the last argument.
Value tf_set_format(Machine& m, Value self, const Value* args, int argc) {
  display::EditText* t = self_text(self);
  Object* o = argc > 0 ? args[argc - 1].as_object() : nullptr;
  if (!t || !o) return Value();
  // Passes argc - 1 as the count so that the format object at the end is not read as an index.
  // With the format alone the count is 0 and the whole text is meant.
  auto [begin, end] = text_range(m, *t, args, std::min(argc - 1, 2));
  // The change is applied to each format that change_formats hands over, not to one common format,
  // so fields left null keep their differing values along the range.
  t->change_formats(begin, end, [&](display::TextFormat& f) { apply_format(m, o, f); });
  return Value();
}

Value tf_set_new_format(Machine& m, Value self, const Value* args, int argc) {
  display::EditText* t = self_text(self);
  Object* o = arg(args, argc, 0).as_object();
  if (!t || !o) return Value();
  // Works on a copy of the current format and stores it back, so fields the script did not set are
  // carried over.
  display::TextFormat f = t->format();
  apply_format(m, o, f);
  t->set_format(f);
  return Value();
}

Value tf_remove(Machine& m, Value self, const Value*, int) {
  DisplayObjectRef* r = Avm1Host::as_ref(self);
  display::DisplayObject* o = r ? r->object() : nullptr;
  // Only fields at script depth 0 or above are removed; those below kDepthOffset stay in place.
  if (o && o->parent() && o->depth() >= kDepthOffset) o->parent()->remove_child(o);
  return Value();
}

// Replaces the characters from the first index up to, but not including, the second. Equal indexes
// insert text without removing anything.
Value tf_replace_text(Machine& m, Value self, const Value* args, int argc) {
  display::EditText* t = self_text(self);
  if (!t || argc < 3) return Value();
  std::string s = t->text();
  size_t len = utf8_length(s);
  // Indexes are limited to the text, and the end is never before the begin. NaN becomes 0 for the
  // begin and the begin for the end, through the operand order of min and max.
  double b = std::max(0.0, std::min(m.to_number(args[0]), double(len)));
  double e = std::max(b, std::min(m.to_number(args[1]), double(len)));
  // Indexes count characters while the string is UTF-8, so they are turned into byte offsets
  // before cutting. In "héllo", characters 1 to 2 are bytes 1 to 3, since é takes two bytes.
  size_t from = utf8_offset(s, size_t(b)), to = utf8_offset(s, size_t(e));
  t->set_text(s.substr(0, from) + m.to_string(args[2]) + s.substr(to));
  return Value();
}

// Color(target): the target's colour transform as setRGB/setTransform see it.
display::DisplayObject* color_target(Machine& m, const Value& self) {
  // The target is looked up through the object's property on each call, so a Color whose target is
  // missing or gone gives null and its methods do nothing.
  Object* o = self.as_object();
  if (!o) return nullptr;
  DisplayObjectRef* r = Avm1Host::as_ref(m.get(o, "__target"));
  return r ? r->object() : nullptr;
}

Value color_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.color);
  Value target = arg(args, argc, 0);
  // A path is resolved once, at construction and relative to the root; from then on the Color
  // holds the object found, not the path.
  if (target.is_string()) {
    Frame f;
    f.target = f.original_target = m.root;
    target = Value::object(m.resolve_target(f, target.s->view()));
  }
  // Marked as not enumerable so that a for..in loop over the Color does not show it.
  m.define(o, "__target", target, kDontEnum);
  return Value::object(o);
}

Value color_set_rgb(Machine& m, Value self, const Value* args, int argc) {
  display::DisplayObject* o = color_target(m, self);
  if (!o) return Value();
  uint32_t rgb = to_uint32(m.to_number(arg(args, argc, 0)));
  ColorTransform c = o->color_transform();
  // With multipliers of 0 the original colours vanish and the offsets alone decide the result,
  // which paints the target in one flat colour. The alpha terms are kept, so transparency
  // survives.
  c.mr = c.mg = c.mb = 0;
  c.ar = int16_t(rgb >> 16 & 0xFF);
  c.ag = int16_t(rgb >> 8 & 0xFF);
  c.ab = int16_t(rgb & 0xFF);
  o->set_color_transform(c);
  return Value();
}

Value color_get_rgb(Machine& m, Value self, const Value*, int) {
  display::DisplayObject* o = color_target(m, self);
  if (!o) return Value();
  const ColorTransform& c = o->color_transform();
  // Reads the offsets only, so it returns what setRGB stored whatever the multipliers are. The
  // masks keep a negative offset from spilling its sign bits into the other channels: -1 reads as
  // 255.
  return Value::number(double((c.ar & 0xFF) << 16 | (c.ag & 0xFF) << 8 | (c.ab & 0xFF)));
}

// Limits the value before the cast, as a double outside the int16_t range has no defined
// conversion.
int16_t clamp16(double v) { return int16_t(std::max(-32768.0, std::min(v, 32767.0))); }

Value color_set_transform(Machine& m, Value self, const Value* args, int argc) {
  display::DisplayObject* o = color_target(m, self);
  Object* t = arg(args, argc, 0).as_object();
  if (!o || !t) return Value();
  // Starts from the current transform, so properties that are absent or not numeric keep their
  // present values.
  ColorTransform c = o->color_transform();
  // Multipliers are percentages, offsets -255..255.
  auto field = [&](const char* name, int16_t& slot, double scale) {
    Value v = m.get(t, name);
    if (!v.is_undefined()) {
      double n = m.to_number(v);
      if (!std::isnan(n)) slot = clamp16(n * scale);
    }
  };
  // Multipliers are stored with 256 as one, so 100 percent becomes 256 and 50 percent becomes 128.
  // Offsets use a scale of 1 and are stored as given, cut to whole numbers.
  field("ra", c.mr, 2.56);
  field("ga", c.mg, 2.56);
  field("ba", c.mb, 2.56);
  field("aa", c.ma, 2.56);
  field("rb", c.ar, 1);
  field("gb", c.ag, 1);
  field("bb", c.ab, 1);
  field("ab", c.aa, 1);
  o->set_color_transform(c);
  return Value();
}

// Builds a new object with the names and units setTransform reads, so 256 comes back as 100.
// Changing that object has no effect on the target until it is passed to setTransform.
Value color_get_transform(Machine& m, Value self, const Value*, int) {
  display::DisplayObject* o = color_target(m, self);
  if (!o) return Value();
  const ColorTransform& c = o->color_transform();
  Object* t = m.new_object();
  m.put(t, "ra", Value::number(c.mr / 2.56));
  m.put(t, "ga", Value::number(c.mg / 2.56));
  m.put(t, "ba", Value::number(c.mb / 2.56));
  m.put(t, "aa", Value::number(c.ma / 2.56));
  m.put(t, "rb", Value::number(c.ar));
  m.put(t, "gb", Value::number(c.ag));
  m.put(t, "bb", Value::number(c.ab));
  m.put(t, "ab", Value::number(c.aa));
  return Value::object(t);
}

}  // namespace

void install_display_classes(Machine& m, Avm1Host&) {
  define_class(m, m.global, "Button", nothing, nullptr, m.protos.button);
  Object* tp = m.protos.text_field;
  define_class(m, m.global, "TextField", nothing, nullptr, tp);
  m.define_native(tp, "getTextFormat", tf_get_format);
  m.define_native(tp, "getNewTextFormat", tf_get_new_format);
  m.define_native(tp, "setTextFormat", tf_set_format);
  m.define_native(tp, "setNewTextFormat", tf_set_new_format);
  m.define_native(tp, "removeTextField", tf_remove);
  m.define_native(tp, "replaceText", tf_replace_text);
  // TextFormat and Color give the same function for a plain call and for `new`, so both forms
  // create an object; Button and TextField have no constructor.
  define_class(m, m.global, "TextFormat", text_format_construct, text_format_construct, m.protos.text_format);
  Object* cp = m.protos.color;
  define_class(m, m.global, "Color", color_construct, color_construct, cp);
  m.define_native(cp, "setRGB", color_set_rgb);
  m.define_native(cp, "getRGB", color_get_rgb);
  m.define_native(cp, "setTransform", color_set_transform);
  m.define_native(cp, "getTransform", color_get_transform);
}

}  // namespace brelvin::avm1
