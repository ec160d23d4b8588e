// The properties of clips, buttons and text fields that live on their
// display objects (_x, _alpha, text …) and children reached by name.
#include <algorithm>
#include <cmath>

#include "avm1/display_host.h"
#include "avm1/builtins.h"
#include "display/button.h"
#include "display/script_filters.h"

namespace brelvin::avm1 {

namespace {

// Each script name is resolved once to one of these by lookup_prop, and get_special and
// set_special then switch on the result. None means the name is not one of these properties, so
// both methods can report it as unhandled. A new property needs an enumerator, a table entry and a
// case in get_special, plus one in set_special if scripts may write it.
enum class Prop {
  None, X, Y, XScale, YScale, Rotation, Alpha, Visible, Width, Height, Name, Target, Parent,
  Root, CurrentFrame, TotalFrames, FramesLoaded, XMouse, YMouse, DropTarget, Url, HighQuality,
  Quality, FocusRect, SoundBufTime, Level0, LockRoot, Enabled, UseHandCursor,
  // how clips, buttons and fields are drawn
  Filters, BlendMode, CacheAsBitmap, OpaqueBackground,
  // text fields
  Text, HtmlText, TextColor, Border, Background, BorderColor, BackgroundColor, WordWrap,
  Multiline, Selectable, TextWidth, TextHeight, Variable, Length, Html, AutoSize,
  Scroll, MaxScroll, BottomScroll, HScroll, MaxHScroll,
};

struct PropName {
  const char* name;
  Prop prop;
};

// These apply to display objects of every kind. lookup_prop searches this table alone for a name
// that starts with an underscore, so such a name placed in another table would never be found.
const PropName kShared[] = {
    {"_x", Prop::X}, {"_y", Prop::Y}, {"_xscale", Prop::XScale}, {"_yscale", Prop::YScale},
    {"_rotation", Prop::Rotation}, {"_alpha", Prop::Alpha}, {"_visible", Prop::Visible},
    {"_width", Prop::Width}, {"_height", Prop::Height}, {"_name", Prop::Name},
    {"_target", Prop::Target}, {"_parent", Prop::Parent}, {"_root", Prop::Root},
    {"_currentframe", Prop::CurrentFrame}, {"_totalframes", Prop::TotalFrames},
    {"_framesloaded", Prop::FramesLoaded}, {"_xmouse", Prop::XMouse}, {"_ymouse", Prop::YMouse},
    {"_droptarget", Prop::DropTarget}, {"_url", Prop::Url}, {"_highquality", Prop::HighQuality},
    {"_quality", Prop::Quality}, {"_focusrect", Prop::FocusRect},
    {"_soundbuftime", Prop::SoundBufTime}, {"_level0", Prop::Level0}, {"_lockroot", Prop::LockRoot},
};

// Searched for every kind of object, ahead of the tables that depend on the kind.
const PropName kDrawingProps[] = {
    {"filters", Prop::Filters}, {"blendMode", Prop::BlendMode}, {"cacheAsBitmap", Prop::CacheAsBitmap},
    {"opaqueBackground", Prop::OpaqueBackground},
};

const PropName kObjectProps[] = {
    {"enabled", Prop::Enabled}, {"useHandCursor", Prop::UseHandCursor},
};

// Reached only for EditText objects. The text cases of get_special and set_special rely on that,
// since they use the text field pointer without a null test.
const PropName kTextProps[] = {
    {"text", Prop::Text}, {"htmlText", Prop::HtmlText}, {"textColor", Prop::TextColor},
    {"border", Prop::Border}, {"background", Prop::Background}, {"borderColor", Prop::BorderColor},
    {"backgroundColor", Prop::BackgroundColor}, {"wordWrap", Prop::WordWrap},
    {"multiline", Prop::Multiline}, {"selectable", Prop::Selectable},
    {"textWidth", Prop::TextWidth}, {"textHeight", Prop::TextHeight}, {"variable", Prop::Variable},
    {"length", Prop::Length}, {"html", Prop::Html}, {"autoSize", Prop::AutoSize},
    {"scroll", Prop::Scroll}, {"maxscroll", Prop::MaxScroll}, {"bottomScroll", Prop::BottomScroll},
    {"hscroll", Prop::HScroll}, {"maxhscroll", Prop::MaxHScroll},
};

// Indexed by the numeric value of display::AutoSize when read, and the matching index is cast back
// to the enum when written, so the order here must follow the enum.
const char* const kAutoSizeNames[] = {"none", "left", "center", "right"};

// A linear search in which the first match wins. The array is taken by reference so that its size
// is deduced and a table can grow without a separate count.
template <size_t N>
Prop find(const PropName (&table)[N], std::string_view name, bool fold) {
  for (const PropName& p : table)
    if (same_property_name(p.name, name, fold)) return p.prop;
  return Prop::None;
}

Prop lookup_prop(std::string_view name, display::ObjectKind kind, bool fold) {
  // Guards the look at name[0] below.
  if (name.empty()) return Prop::None;
  // Returns even when nothing matches, so an underscore name never falls through to the other
  // tables. "_level3" therefore gives None and is picked up by get_special, while "_level0" has an
  // entry of its own.
  if (name[0] == '_') return find(kShared, name, fold);
  if (Prop p = find(kDrawingProps, name, fold); p != Prop::None) return p;
  if (kind == display::ObjectKind::EditText) return find(kTextProps, name, fold);
  if (kind == display::ObjectKind::MovieClip || kind == display::ObjectKind::Button)
    return find(kObjectProps, name, fold);
  return Prop::None;
}

// Packs the colour as 0xRRGGBB and drops alpha: red 255, green 128, blue 0 gives 16711680 + 32768
// = 16744448.
double rgb_of(Rgba c) { return double(c.r << 16 | c.g << 8 | c.b); }
// The reverse of rgb_of. Bits above the low 24 are ignored, so 0x12FF8000 gives 255, 128, 0, and
// the callers here leave alpha at 255.
Rgba rgba_of(uint32_t v, uint8_t a = 255) {
  return Rgba{uint8_t(v >> 16 & 0xFF), uint8_t(v >> 8 & 0xFF), uint8_t(v & 0xFF), a};
}

}  // namespace

// The object must already be owned by a shared_ptr, because weak_from_this yields an empty pointer
// otherwise and the wrapper would read as gone from the start.
DisplayObjectRef::DisplayObjectRef(Object* proto, Avm1Host* host, display::DisplayObject& obj)
    : Object(proto), host_(host), obj_(obj.weak_from_this()) {
  computed = true;
  // The class is settled once here and kept, so cls() still answers after the display object has
  // gone.
  switch (obj.kind()) {
    case display::ObjectKind::MovieClip: cls_ = Class::Clip; break;
    case display::ObjectKind::Button: cls_ = Class::Button; break;
    case display::ObjectKind::EditText: cls_ = Class::TextField; break;
    default: cls_ = Class::Object; break;
  }
}

// Null both when the object has gone and when it is of another kind; the kind test is what makes
// the static_cast valid.
display::MovieClip* DisplayObjectRef::clip() const {
  display::DisplayObject* o = object();
  return o && o->kind() == display::ObjectKind::MovieClip ? static_cast<display::MovieClip*>(o) : nullptr;
}

display::EditText* DisplayObjectRef::text() const {
  display::DisplayObject* o = object();
  return o && o->kind() == display::ObjectKind::EditText ? static_cast<display::EditText*>(o) : nullptr;
}

// Returns false when the name is not handled here, which is the answer for every name once the
// object has gone. Values are computed from the display object at each read, with nothing cached
// in the wrapper.
bool DisplayObjectRef::get_special(Machine& m, std::string_view name, Value& out) {
  display::DisplayObject* o = object();
  if (!o) return false;
  Prop p = lookup_prop(name, o->kind(), m.fold_case());
  if (p == Prop::None) {
    // _level0.._levelN name the loaded movies' roots.
    if (name.size() > 6 && same_property_name(name.substr(0, 6), "_level", m.fold_case())) {
      // The copy gives atoi the terminated string it needs. "_level12" asks the host for level 12,
      // and a level the host does not have leaves the name unhandled.
      Object* level = host_->level(std::atoi(std::string(name.substr(6)).c_str()));
      if (!level) return false;
      out = Value::object(level);
      return true;
    }
    return false;
  }
  // At most one of these two is non-null; for a button both are null, hence the fallbacks in the
  // clip cases below.
  display::MovieClip* c = clip();
  display::EditText* t = text();
  // The stage mouse is in pixels and display coordinates are in twentieths of a pixel, so it is
  // scaled up, converted and scaled back. With the mouse at x 100 and an object merely shifted
  // right by 30 pixels, 2000 becomes 1400 and reads as 70. Both axes go through the conversion
  // because a rotated object mixes them.
  auto mouse_local = [&](bool x) {
    Point mp = host_->stage().mouse();
    Point local = o->global_to_local({mp.x * 20, mp.y * 20});
    return (x ? local.x : local.y) / 20.0;
  };
  switch (p) {
    case Prop::X: out = Value::number(o->x()); break;
    case Prop::Y: out = Value::number(o->y()); break;
    // Scales and alpha are held as factors and shown to scripts as percentages, so 0.5 reads as
    // 50; set_special divides by 100 in turn.
    case Prop::XScale: out = Value::number(o->scale_x() * 100); break;
    case Prop::YScale: out = Value::number(o->scale_y() * 100); break;
    case Prop::Rotation: out = Value::number(o->rotation()); break;
    case Prop::Alpha: out = Value::number(o->alpha() * 100); break;
    case Prop::Visible: out = Value::boolean(o->visible()); break;
    case Prop::Width: out = Value::number(o->width()); break;
    case Prop::Height: out = Value::number(o->height()); break;
    // The root of a level reads as having an empty name, whatever name the object holds.
    case Prop::Name: out = m.text(host_->stage().level_number(o) >= 0 ? "" : o->name()); break;
    case Prop::Target: out = m.text(host_->slash_path(o)); break;
    case Prop::Parent:
      out = o->parent() ? Value::object(host_->wrap(o->parent())) : Value();
      break;
    case Prop::Root: out = Value::object(m.root_for(this)); break;
    case Prop::Level0: out = Value::object(m.root); break;
    case Prop::LockRoot: out = Value::boolean(c && c->lock_root); break;
    // The frame counts read as 0 on buttons and text fields.
    case Prop::CurrentFrame: out = Value::number(c ? c->current_frame() : 0); break;
    case Prop::TotalFrames: out = Value::number(c ? c->total_frames() : 0); break;
    case Prop::FramesLoaded: out = Value::number(c ? c->frames_loaded() : 0); break;
    case Prop::XMouse: out = Value::number(mouse_local(true)); break;
    case Prop::YMouse: out = Value::number(mouse_local(false)); break;
    case Prop::DropTarget: out = m.text(""); break;
    case Prop::Url: out = m.text(host_->url_of(o)); break;
    // _highquality and _quality are two views of one flag on the host, so they read the same
    // through any object.
    case Prop::HighQuality: out = Value::number(host_->high_quality ? 1 : 0); break;
    case Prop::Quality: out = m.text(host_->high_quality ? "HIGH" : "LOW"); break;
    case Prop::FocusRect: out = Value::boolean(true); break;
    case Prop::SoundBufTime: out = Value::number(5); break;
    // lookup_prop yields this only for clips and buttons, so one of the two branches sets the
    // result.
    case Prop::Enabled:
      if (c) out = Value::boolean(c->enabled);
      else if (o->kind() == display::ObjectKind::Button) out = Value::boolean(static_cast<display::Button*>(o)->enabled);
      break;
    case Prop::UseHandCursor:
      if (c) out = Value::boolean(c->use_hand_cursor);
      else if (o->kind() == display::ObjectKind::Button)
        out = Value::boolean(static_cast<display::Button*>(o)->use_hand_cursor);
      break;
    case Prop::Filters: out = filters_array(m, o->filters()); break;
    case Prop::BlendMode: out = m.text(display::blend_mode_name(o->blend_mode())); break;
    // Reads true while any filter is set, even if the flag itself was written as false.
    case Prop::CacheAsBitmap: out = Value::boolean(o->cache_as_bitmap() || !o->filters().empty()); break;
    case Prop::OpaqueBackground:
      out = o->opaque_background() ? Value::number(rgb_of(*o->opaque_background())) : Value::null();
      break;
    case Prop::Text: out = m.text(t->text()); break;
    // Falls back to the plain text when the field holds no HTML text.
    case Prop::HtmlText: out = m.text(t->html_text().empty() ? t->text() : t->html_text()); break;
    case Prop::TextColor: out = Value::number(rgb_of(t->format().color)); break;
    case Prop::Border: out = Value::boolean(t->border); break;
    case Prop::Background: out = Value::boolean(t->background); break;
    case Prop::BorderColor: out = Value::number(rgb_of(t->border_color)); break;
    case Prop::BackgroundColor: out = Value::number(rgb_of(t->background_color)); break;
    case Prop::WordWrap: out = Value::boolean(t->word_wrap); break;
    case Prop::Multiline: out = Value::boolean(t->multiline); break;
    case Prop::Selectable: out = Value::boolean(t->selectable); break;
    case Prop::TextWidth: out = Value::number(t->text_width()); break;
    case Prop::TextHeight: out = Value::number(t->text_height()); break;
    case Prop::Variable: out = t->variable().empty() ? Value::null() : m.text(t->variable()); break;
    case Prop::Length: out = Value::number(double(utf8_length(t->text()))); break;
    case Prop::Html: out = Value::boolean(!t->html_text().empty()); break;
    case Prop::AutoSize: out = m.text(kAutoSizeNames[int(t->auto_size())]); break;
    case Prop::Scroll: out = Value::number(t->scroll_v()); break;
    case Prop::MaxScroll: out = Value::number(t->max_scroll_v()); break;
    case Prop::BottomScroll: out = Value::number(t->bottom_scroll_v()); break;
    case Prop::HScroll: out = Value::number(t->scroll_h()); break;
    case Prop::MaxHScroll: out = Value::number(t->max_scroll_h()); break;
    // Already ruled out above. Listing it instead of a default lets a compiler warn when a new
    // enumerator has no case.
    case Prop::None: return false;
  }
  return true;
}

// True means the name was dealt with, even if the write had no effect, as with NaN or a read-only
// property. False is kept for unknown names and for an object that has gone.
bool DisplayObjectRef::set_special(Machine& m, std::string_view name, const Value& v) {
  display::DisplayObject* o = object();
  if (!o) return false;
  Prop p = lookup_prop(name, o->kind(), m.fold_case());
  if (p == Prop::None) return false;
  display::MovieClip* c = clip();
  display::EditText* t = text();
  double n = 0;
  // These properties share one number conversion, one NaN test and one lock_transform call.
  bool numeric = p == Prop::X || p == Prop::Y || p == Prop::XScale || p == Prop::YScale ||
                 p == Prop::Rotation || p == Prop::Alpha || p == Prop::Width || p == Prop::Height;
  if (numeric) {
    n = m.to_number(v);
    // NaN writes are ignored, as the player ignored them.
    if (std::isnan(n)) return true;
    // Comes after the NaN test, so an ignored write does not lock the transform.
    o->lock_transform();
  }
  switch (p) {
    case Prop::X: o->set_x(n); break;
    case Prop::Y: o->set_y(n); break;
    case Prop::XScale: o->set_scale_x(n / 100); break;
    case Prop::YScale: o->set_scale_y(n / 100); break;
    case Prop::Rotation: o->set_rotation(n); break;
    case Prop::Alpha: o->set_alpha(n / 100); break;
    case Prop::Width: o->set_width(n); break;
    case Prop::Height: o->set_height(n); break;
    case Prop::Visible: o->set_visible(m.to_bool(v)); break;
    case Prop::Name: o->set_name(m.to_string(v)); break;
    case Prop::LockRoot:
      if (c) c->lock_root = m.to_bool(v);
      break;
    case Prop::Quality:
    // Only "LOW" and "0" turn the flag off; the number 0 counts through its text form, and
    // "MEDIUM" turns it on.
    case Prop::HighQuality: host_->high_quality = m.to_string(v) != "LOW" && m.to_string(v) != "0"; break;
    case Prop::Enabled:
      if (c) c->enabled = m.to_bool(v);
      else if (o->kind() == display::ObjectKind::Button) static_cast<display::Button*>(o)->enabled = m.to_bool(v);
      break;
    case Prop::UseHandCursor:
      if (c) c->use_hand_cursor = m.to_bool(v);
      else if (o->kind() == display::ObjectKind::Button)
        static_cast<display::Button*>(o)->use_hand_cursor = m.to_bool(v);
      break;
    case Prop::Filters: o->set_filters(filters_of(m, v)); break;
    case Prop::BlendMode: {
      // A name, or the format's number.
      swf::BlendMode mode;
      double number = v.is_number() ? m.to_number(v) : 0;
      // 1 and anything below 2 mean Normal, and other numbers up to 14 are truncated and cast, so
      // 3.7 becomes 3. Everything else is tried as a name, and an unknown name leaves the mode
      // unchanged.
      if (number >= 1 && number <= 14) o->set_blend_mode(number < 2 ? swf::BlendMode::Normal : swf::BlendMode(int(number)));
      else if (display::blend_mode_named(m.to_string(v), mode)) o->set_blend_mode(mode);
      break;
    }
    case Prop::CacheAsBitmap: o->set_cache_as_bitmap(m.to_bool(v)); break;
    case Prop::OpaqueBackground:
      // Null or undefined removes the background, which then reads back as null.
      if (v.is_nullish()) o->set_opaque_background(std::nullopt);
      else o->set_opaque_background(rgba_of(to_uint32(m.to_number(v))));
      break;
    case Prop::Text: t->set_text(m.to_string(v)); break;
    case Prop::HtmlText: t->set_html_text(m.to_string(v)); break;
    case Prop::TextColor: {
      // All the text takes the colour, and so does text added later.
      display::TextFormat f = t->format();
      f.color = rgba_of(to_uint32(m.to_number(v)));
      t->set_format(f);
      // Changes only the colour within each format, so other formatting that differs along the
      // text is kept.
      t->change_formats(0, t->length(), [&](display::TextFormat& each) { each.color = f.color; });
      break;
    }
    case Prop::AutoSize: {
      // true means "left", false "none"; an unknown name leaves it as it is.
      display::AutoSize mode = t->auto_size();
      if (v.is_boolean()) mode = m.to_bool(v) ? display::AutoSize::Left : display::AutoSize::None;
      else
        for (int i = 0; i < 4; ++i)
          if (m.to_string(v) == kAutoSizeNames[i]) mode = display::AutoSize(i);
      t->set_auto_size(mode);
      break;
    }
    case Prop::Scroll: {
      double line = m.to_number(v);
      // Converting a double outside the range of int is undefined, so the value is clamped first:
      // infinity becomes 1e9. NaN has to be tested separately because clamp would let it through.
      if (!std::isnan(line)) t->set_scroll_v(int(std::clamp(line, -1e9, 1e9)));
      break;
    }
    case Prop::HScroll: {
      double pixels = m.to_number(v);
      if (!std::isnan(pixels)) t->set_scroll_h(pixels);
      break;
    }
    // border is a plain field, so the redraw has to be requested by hand, as in the cases below
    // that also end in invalidate.
    case Prop::Border: t->border = m.to_bool(v); t->invalidate(); break;
    case Prop::Background: t->background = m.to_bool(v); t->invalidate(); break;
    case Prop::BorderColor: t->border_color = rgba_of(to_uint32(m.to_number(v))); t->invalidate(); break;
    case Prop::BackgroundColor:
      t->background_color = rgba_of(to_uint32(m.to_number(v)));
      t->invalidate();
      break;
    case Prop::WordWrap: t->word_wrap = m.to_bool(v); t->invalidate(); break;
    case Prop::Multiline: t->multiline = m.to_bool(v); t->invalidate(); break;
    case Prop::Selectable: t->selectable = m.to_bool(v); break;
    // Such writes are dropped yet still return true, so the caller is not told that the name is
    // unknown.
    default: break;  // the rest are read-only
  }
  return true;
}

// Finds a child of a clip by its current name at each call. child_by_name takes a case-sensitive
// flag, the opposite sense of fold_case, hence the negation.
bool DisplayObjectRef::get_late(Machine& m, std::string_view name, Value& out) {
  display::MovieClip* c = clip();
  if (!c) return false;
  display::DisplayObject* child = c->child_by_name(name, !m.fold_case());
  if (!child) return false;
  out = Value::object(host_->wrap(child));
  return true;
}

// Lists the names of a clip's children so that they can be enumerated along with its other
// members.
void DisplayObjectRef::special_keys(Machine& m, std::vector<Str*>& out) {
  display::MovieClip* c = clip();
  if (!c) return;
  // Runs from the last child to the first. The test comes before the decrement takes effect, so
  // three children give 2, 1, 0 and an empty clip skips the loop without the unsigned index
  // wrapping.
  for (size_t i = c->num_children(); i-- > 0;) {
    display::DisplayObject* child = c->child_at(i);
    // Children without a name are left out, as there is no name to reach them by.
    if (child && !child->name().empty()) out.push_back(m.str(child->name()));
  }
}

// The text form of a display object is its dot path. Once the object has gone, out is left
// untouched and false is returned.
bool DisplayObjectRef::default_text(Machine&, std::string& out) {
  display::DisplayObject* o = object();
  if (!o) return false;
  out = host_->dot_path(o);
  return true;
}

}  // namespace brelvin::avm1
