// Sound and Selection.
//
// Sound keeps what scripts set (the attached sound, volume, pan, the
// playing state). The core has no mixer yet, so nothing is heard; scripts
// that read their own settings back, or wait for onSoundComplete of a sound
// that never started, behave as with a muted player.
//
// Selection holds the focused text field and tells the fields and the
// Selection listeners when focus moves.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/display_host.h"

namespace brelvin::avm1 {

namespace {

Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

Value sound_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.sound);
  m.define(o, "__target", arg(args, argc, 0), kDontEnum);
  m.define(o, "__volume", Value::number(100), kDontEnum);
  m.define(o, "__pan", Value::number(0), kDontEnum);
  m.define(o, "__sound", Value(), kDontEnum);
  m.put(o, "duration", Value::number(0));
  m.put(o, "position", Value::number(0));
  return Value::object(o);
}

Value sound_attach(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  std::string id = m.to_string(arg(args, argc, 0));
  // Only sounds the movie exports can be attached.
  if (!host_of(m).stage().movie().exported_id(id)) {
    m.report("attachSound: no sound exported as " + id);
    return Value();
  }
  m.define(o, "__sound", m.text(id), kDontEnum);
  return Value();
}

Value sound_set_volume(Machine& m, Value self, const Value* args, int argc) {
  if (Object* o = self.as_object()) {
    double v = m.to_number(arg(args, argc, 0));
    if (!std::isnan(v)) m.define(o, "__volume", Value::number(v), kDontEnum);
  }
  return Value();
}

Value sound_get_volume(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  return o ? m.get(o, "__volume") : Value();
}

Value sound_set_pan(Machine& m, Value self, const Value* args, int argc) {
  if (Object* o = self.as_object()) {
    double v = m.to_number(arg(args, argc, 0));
    if (!std::isnan(v)) m.define(o, "__pan", Value::number(std::max(-100.0, std::min(v, 100.0))), kDontEnum);
  }
  return Value();
}

Value sound_get_pan(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  return o ? m.get(o, "__pan") : Value();
}

Value sound_start(Machine& m, Value self, const Value*, int) {
  if (Object* o = self.as_object()) m.define(o, "__playing", Value::boolean(true), kDontEnum);
  return Value();
}

Value sound_stop(Machine& m, Value self, const Value*, int) {
  if (Object* o = self.as_object()) m.define(o, "__playing", Value::boolean(false), kDontEnum);
  return Value();
}

Value sound_bytes(Machine&, Value, const Value*, int) { return Value::number(0); }

// --- Selection ------------------------------------------------------------------

Value selection_get_focus(Machine& m, Value, const Value*, int) {
  auto obj = host_of(m).focus.lock();
  if (!obj) return Value::null();
  return m.text(host_of(m).dot_path(obj.get()));
}

Value selection_set_focus(Machine& m, Value, const Value* args, int argc) {
  Avm1Host& host = host_of(m);
  Value target = arg(args, argc, 0);
  if (target.is_string()) {
    Frame f;
    f.target = f.original_target = m.root;
    target = Value::object(m.resolve_target(f, target.s->view()));
  }
  DisplayObjectRef* ref = Avm1Host::as_ref(target);
  display::DisplayObject* next = ref ? ref->object() : nullptr;
  if (next && next->kind() != display::ObjectKind::EditText) return Value::boolean(false);
  auto previous = host.focus.lock();
  if (previous.get() == next) return Value::boolean(true);
  Value old_v = previous ? Value::object(host.wrap(previous.get())) : Value::null();
  Value new_v = next ? Value::object(host.wrap(next)) : Value::null();
  host.focus = next ? next->weak_from_this() : std::weak_ptr<display::DisplayObject>();
  if (Object* o = old_v.as_object()) m.call_method(o, "onKillFocus", &new_v, 1);
  if (Object* n = new_v.as_object()) m.call_method(n, "onSetFocus", &old_v, 1);
  Value both[2] = {old_v, new_v};
  if (Object* sel = m.get(m.global, "Selection").as_object()) m.broadcast(sel, "onSetFocus", both, 2);
  return Value::boolean(true);
}

}  // namespace

void install_media(Machine& m, Avm1Host&) {
  Object* sp = m.protos.sound;
  define_class(m, m.global, "Sound", sound_construct, sound_construct, sp);
  m.define_native(sp, "attachSound", sound_attach);
  m.define_native(sp, "setVolume", sound_set_volume);
  m.define_native(sp, "getVolume", sound_get_volume);
  m.define_native(sp, "setPan", sound_set_pan);
  m.define_native(sp, "getPan", sound_get_pan);
  m.define_native(sp, "start", sound_start);
  m.define_native(sp, "stop", sound_stop);
  m.define_native(sp, "getBytesLoaded", sound_bytes);
  m.define_native(sp, "getBytesTotal", sound_bytes);

  Object* selection = m.new_object();
  make_broadcaster(m, selection);
  m.define_native(selection, "getFocus", selection_get_focus);
  m.define_native(selection, "setFocus", selection_set_focus);
  m.define(m.global, "Selection", Value::object(selection), kDontEnum);
}

}  // namespace brelvin::avm1
