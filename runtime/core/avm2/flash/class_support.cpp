// The shared pieces of the flash.* class files, and install_display, which
// puts the families together.
#include "avm2/flash/class_support.h"

#include <algorithm>

#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::DisplayObject;
using display::MovieClip;

// Gives the class families their common ground: declaring members from tables, turning script
// values into native objects or display nodes, and building the geometry objects scripts receive.
// The lookups build on one another: a value becomes a DisplayObj, then its node, then a MovieClip,
// and each step passes null on, so a caller tests only the last result. What needs the stage or a
// wrapper goes through the host kept in the machine's embedder pointer, and helpers here cope with
// there being none.
DisplayHost* display_host(Machine& m) { return static_cast<DisplayHost*>(m.embedder); }

namespace {

// Stored properties live as dynamic values under a key scripts cannot spell.
Str* stored_key(Machine& m) { return m.intern(u"\x01" + m.current_native()->name->text()); }

// One getter serves all Stored members: the key comes from the name of the native now running, and
// native_data holds the Default given in the table. Until the script writes, nothing is stored and
// the default is worked out on each read.
Value stored_get(Machine& m, Value self, const Value*, uint32_t) {
  if (!self.is_object()) return Value();
  if (Value* v = self.o->dyn.find(stored_key(m))) return *v;
  switch (static_cast<Member::Default>(m.current_native()->native_data)) {
    case Member::Default::True: return Value::boolean(true);
    case Member::Default::False: return Value::boolean(false);
    case Member::Default::Null: break;
  }
  return Value::null();
}

Value stored_set(Machine& m, Value self, const Value* args, uint32_t argc) {
  if (!self.is_object()) return Value();
  self.o->dyn.set(stored_key(m), arg(args, argc, 0));
  self.o->dyn.entries.back().enumerable = false;
  return Value();
}

}  // namespace

// For a Stored member, data carries the default that stored_get reads back; for the other kinds it
// is the number a shared native switches on.
void declare_members(Machine& m, Class* c, std::initializer_list<Member> members) {
  for (const Member& member : members) {
    switch (member.kind) {
      case Member::Kind::Method: m.method(c, member.name, member.get, member.data); break;
      case Member::Kind::Property: m.accessor(c, member.name, member.get, member.set, member.data); break;
      case Member::Kind::StaticMethod: m.static_method(c, member.name, member.get, member.data); break;
      case Member::Kind::StaticProperty: m.static_accessor(c, member.name, member.get, member.set, member.data); break;
      case Member::Kind::Stored: m.accessor(c, member.name, stored_get, stored_set, member.data); break;
    }
  }
  declare_placeholders(m, c);
}

void string_constants(Machine& m, Class* c, std::string_view pairs) {
  while (!pairs.empty()) {
    // With "A=a,B=b", the first round finds the comma at 3, defines A as "a" and removes 4
    // characters. In the last round find returns npos, so the size stands in for the comma.
    const size_t comma = std::min(pairs.find(','), pairs.size());
    const std::string_view item = pairs.substr(0, comma);
    const size_t eq = item.find('=');
    m.static_const(c, item.substr(0, eq), Value::string(m.intern(item.substr(eq + 1))));
    // The last item has no comma after it, so the count is capped at what is left; removing more
    // than the size is undefined for a string_view.
    pairs.remove_prefix(std::min(comma + 1, pairs.size()));
  }
}

void enumeration_classes(Machine& m, std::string_view package,
                         std::initializer_list<std::pair<const char*, const char*>> classes) {
  for (auto [name, pairs] : classes)
    string_constants(m, m.define_class(package, name, m.builtin(Builtin::Object)), pairs);
}

double number_arg(Machine& m, const Value* args, uint32_t argc, uint32_t i, double fallback) {
  // Only a missing or undefined argument takes the fallback; an explicit null still goes through
  // to_number.
  return i < argc && !args[i].is_undefined() ? m.to_number(args[i]) : fallback;
}

double number_field(Machine& m, Value object, const char* name) { return m.to_number(m.get_public(object, name)); }

DisplayObj* display_object_of(Value v) {
  // The dynamic_cast then sorts out which native type it is, so a BitmapData, also Native, gives
  // null here.
  if (!v.is_object() || v.o->otype != OType::Native) return nullptr;
  return dynamic_cast<DisplayObj*>(v.o);
}

DisplayObject* node_of(Value v) {
  DisplayObj* d = display_object_of(v);
  return d ? d->node.get() : nullptr;
}

MovieClip* clip_of(Value v) {
  DisplayObject* n = node_of(v);
  return n && n->kind() == display::ObjectKind::MovieClip ? static_cast<MovieClip*>(n) : nullptr;
}

Dispatcher* dispatcher_of(Value v) {
  if (!v.is_object() || v.o->otype != OType::Native) return nullptr;
  return dynamic_cast<Dispatcher*>(v.o);
}

EventObj* event_of(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<EventObj*>(v.o) : nullptr;
}

Value wrapper_of(Machine& m, DisplayObject* node) {
  DisplayHost* h = display_host(m);
  return h && node ? h->wrapper(node) : Value::null();
}

display::Stage* stage_of(Machine& m) {
  DisplayHost* h = display_host(m);
  return h ? h->stage() : nullptr;
}

bool on_stage(Machine& m, DisplayObject* n) {
  DisplayHost* h = display_host(m);
  // Without a host, a stage or a node, the answer is simply false.
  if (!h || !h->stage() || !n) return false;
  while (n->parent()) n = n->parent();
  // The walk ends at the topmost ancestor. A removed subtree ends at its own top node, which is
  // not the root, so everything inside it counts as off the stage.
  return n == &h->stage()->root();
}

MovieClip* container_of(Machine& m, Value self) {
  DisplayObj* d = display_object_of(self);
  // A display object without a node is the Stage object, so it is told apart before clip_of, which
  // would give null for it.
  if (d && !d->node) {
    DisplayHost* h = display_host(m);
    return h && h->stage() ? &h->stage()->root() : nullptr;  // the Stage holds the root
  }
  return clip_of(self);
}

Rgba color_of(uint32_t rgb, double alpha) {
  Rgba c;
  c.r = static_cast<uint8_t>(rgb >> 16);
  c.g = static_cast<uint8_t>(rgb >> 8);
  c.b = static_cast<uint8_t>(rgb);
  // Alpha is clamped first, then rounded to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and
  // anything above 1 gives 255.
  c.a = static_cast<uint8_t>(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5);
  return c;
}

Value point_object(Machine& m, double x, double y) {
  Value args[2] = {Value::number(x), Value::number(y)};
  return m.construct(Value::object(m.find_class("flash.geom.Point")), args, 2);
}

Value rect_object(Machine& m, double x, double y, double width, double height) {
  Value args[4] = {Value::number(x), Value::number(y), Value::number(width), Value::number(height)};
  return m.construct(Value::object(m.find_class("flash.geom.Rectangle")), args, 4);
}

Matrix matrix_of(Machine& m, Value v, Matrix fallback) {
  // The fallback is for non-objects only; an object has all six fields read by name, whatever its
  // class.
  if (!v.is_object()) return fallback;
  Matrix r;
  r.a = number_field(m, v, "a");
  r.b = number_field(m, v, "b");
  r.c = number_field(m, v, "c");
  r.d = number_field(m, v, "d");
  r.tx = number_field(m, v, "tx");
  r.ty = number_field(m, v, "ty");
  return r;
}

std::vector<Value> items_of(Value v) {
  // Returns a copy of the list, so a caller can go on iterating while scripts change the array.
  if (v.is_object() && (v.o->otype == OType::Array || v.o->otype == OType::Vector)) return static_cast<Array*>(v.o)->items;
  return {};
}

// Order matters where a family looks up a class of an earlier one: install_bitmap_data finds
// flash.display.DisplayObject by name to derive Bitmap from it, so the display objects must be
// installed first.
void install_display(Machine& m) {
  install_events(m);
  install_display_objects(m);
  install_display_containers(m);
  install_movie_clip(m);
  install_stage(m);
  install_graphics(m);
  install_bitmap_data(m);
  install_display_loader(m);
  install_text(m);
  install_geom(m);
  install_geom_3d(m);
  install_transform(m);
  install_filters(m);
  install_shader(m);
  install_compression(m);
  install_media(m);
  install_net(m);
  install_net_stream(m);
  install_video(m);
  install_net_socket(m);
  install_system_external(m);
  install_timer(m);
  install_ui(m);
  install_accessibility(m);
  install_placeholders(m);
}

}  // namespace brelvin::avm2
