// Key, Mouse, Stage, ExternalInterface and LoadVars (its loading is in
// builtins_loading).
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/loading.h"
#include "avm1/ops.h"

namespace brelvin::avm1 {

namespace {

// The cast is unchecked: the machine's bridge must be an Avm1Host before any function here runs.
Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

Value key_is_down(Machine& m, Value, const Value* args, int argc) {
  return Value::boolean(host_of(m).key_is_down(to_uint32(m.to_number(arg(args, argc, 0)))));
}
Value key_get_code(Machine& m, Value, const Value*, int) { return Value::number(host_of(m).last_key); }
Value key_get_ascii(Machine& m, Value, const Value*, int) { return Value::number(host_of(m).last_ascii); }
Value key_is_toggled(Machine&, Value, const Value*, int) { return Value::boolean(false); }

// The page draws the pointer; hiding it is the page's business, so these
// only answer as the player did (show/hide return the previous state).
Value mouse_show(Machine&, Value, const Value*, int) { return Value::number(1); }
Value mouse_hide(Machine&, Value, const Value*, int) { return Value::number(1); }

Value stage_width(Machine& m, Value, const Value*, int) { return Value::number(host_of(m).stage().width()); }
Value stage_height(Machine& m, Value, const Value*, int) { return Value::number(host_of(m).stage().height()); }

// Converts a value for the page. Undefined leaves e as it was built, and primitives keep their
// type. Kinds without a case of their own, objects among them, go across as their string form, so
// an object's structure is not passed on.
display::ExternalValue to_external(Machine& m, const Value& v) {
  display::ExternalValue e;
  switch (v.kind) {
    case Kind::Undefined: break;
    case Kind::Null: e.kind = display::ExternalValue::Kind::Null; break;
    case Kind::Boolean:
      e.kind = display::ExternalValue::Kind::Boolean;
      e.boolean = v.b;
      break;
    case Kind::Number:
      e.kind = display::ExternalValue::Kind::Number;
      e.number = v.n;
      break;
    default:
      e.kind = display::ExternalValue::Kind::String;
      e.string = m.to_string(v);
      break;
  }
  return e;
}

Value from_external(Machine& m, const display::ExternalValue& e) {
  switch (e.kind) {
    case display::ExternalValue::Kind::Undefined: return Value();
    case display::ExternalValue::Kind::Null: return Value::null();
    case display::ExternalValue::Kind::Boolean: return Value::boolean(e.boolean);
    case display::ExternalValue::Kind::Number: return Value::number(e.number);
    case display::ExternalValue::Kind::String: return m.text(e.string);
  }
  // Reached only if kind holds none of the listed values; the answer is then undefined.
  return Value();
}

// Takes (name, this object, function). It answers false, registering nothing, when script access
// is off, an argument is missing or the third is not a function. Registering a name again replaces
// the earlier entry.
Value ei_add_callback(Machine& m, Value, const Value* args, int argc) {
  if (!host_of(m).stage().script_access_allowed() || argc < 3 || !is_function(args[2]))
    return Value::boolean(false);
  host_of(m).callbacks[m.to_string(args[0])] = {args[1], args[2]};
  return Value::boolean(true);
}

// The first argument names the page function and the rest are passed to it. Scripts can tell the
// failures apart: undefined means no name was given, null that the call to the page did not
// succeed.
Value ei_call(Machine& m, Value, const Value* args, int argc) {
  if (argc < 1) return Value();
  std::vector<display::ExternalValue> list;
  for (int i = 1; i < argc; ++i) list.push_back(to_external(m, args[i]));
  display::ExternalValue result;
  if (!host_of(m).stage().call_page(m.to_string(args[0]), list, result)) return Value::null();
  return from_external(m, result);
}

// Serves as both the call and the construct function of LoadVars, so both forms give a new object;
// arguments and this are ignored.
Value lv_construct(Machine& m, Value, const Value*, int) {
  return Value::object(m.new_object(m.protos.load_vars));
}

Value lv_to_string(Machine& m, Value self, const Value*, int) {
  return m.text(ops::url_encode_variables(m, self.as_object()));
}

// Adds the decoded variables to the object. A name already there is overwritten and other
// properties stay.
Value lv_decode(Machine& m, Value self, const Value* args, int argc) {
  if (Object* o = self.as_object()) decode_into(m, o, m.to_string(arg(args, argc, 0)));
  return Value();
}

// Hands the object's variables to the host as a page request with no answer to the script, unlike
// sendAndLoad. With no second argument the target is "_self"; the third must be exactly "GET" to
// select that method, and anything else posts. The result is true whatever becomes of the request.
Value lv_send(Machine& m, Value self, const Value* args, int argc) {
  UrlRequest r;
  r.url = m.to_string(arg(args, argc, 0));
  r.target = argc > 1 ? m.to_string(args[1]) : "_self";
  r.method = argc > 2 && m.to_string(args[2]) == "GET" ? UrlMethod::Get : UrlMethod::Post;
  r.variables = ops::url_encode_variables(m, self.as_object());
  ops::request_url(m, r);
  return Value::boolean(true);
}

}  // namespace

void install_input(Machine& m, Avm1Host& host) {
  Object* key = m.new_object();
  make_broadcaster(m, key);
  m.define_native(key, "isDown", key_is_down);
  m.define_native(key, "getCode", key_get_code);
  m.define_native(key, "getAscii", key_get_ascii);
  m.define_native(key, "isToggled", key_is_toggled);
  struct { const char* name; int code; } keys[] = {
      {"BACKSPACE", 8}, {"TAB", 9}, {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17},
      {"CAPSLOCK", 20}, {"ESCAPE", 27}, {"SPACE", 32}, {"PGUP", 33}, {"PGDN", 34},
      {"END", 35}, {"HOME", 36}, {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40},
      {"INSERT", 45}, {"DELETEKEY", 46},
  };
  // The key codes are constants to scripts: read-only, and left out of for-in loops.
  for (auto& k : keys) m.define(key, k.name, Value::number(k.code), kDontEnum | kReadOnly);
  m.define(m.global, "Key", Value::object(key), kDontEnum);
  // The host is given this object, and the mouse and stage objects below, directly, so it does not
  // depend on the global names, which a script can reassign.
  host.key_object = key;

  Object* mouse = m.new_object();
  make_broadcaster(m, mouse);
  m.define_native(mouse, "show", mouse_show);
  m.define_native(mouse, "hide", mouse_hide);
  m.define(m.global, "Mouse", Value::object(mouse), kDontEnum);
  host.mouse_object = mouse;

  Object* stage = m.new_object();
  make_broadcaster(m, stage);
  // Width and height are getters, so each read asks the host's stage for its current size. The
  // scaleMode, align and showMenu values below are plain stored properties.
  Property& w = stage->props().add(m.str("width"));
  w.getter = m.new_native(stage_width);
  w.flags = kDontEnum;
  Property& h = stage->props().add(m.str("height"));
  h.getter = m.new_native(stage_height);
  h.flags = kDontEnum;
  m.put(stage, "scaleMode", m.text("showAll"));
  m.put(stage, "align", m.text(""));
  m.put(stage, "showMenu", Value::boolean(false));
  m.define(m.global, "Stage", Value::object(stage), kDontEnum);
  host.stage_object = stage;

  Object* ei = m.new_object();
  // Worked out once, at install, while addCallback asks the stage again on each call.
  m.define(ei, "available", Value::boolean(host.stage().script_access_allowed()), kReadOnly);
  m.define_native(ei, "addCallback", ei_add_callback);
  m.define_native(ei, "call", ei_call);
  // This puts a new flash object in the global scope, so packages that add to flash must be
  // installed afterwards or they would be dropped with the old object.
  Object* flash = m.new_object();
  Object* external = m.new_object();
  m.put(external, "ExternalInterface", Value::object(ei));
  m.put(flash, "external", Value::object(external));
  m.define(m.global, "flash", Value::object(flash), kDontEnum);

  Object* lp = m.protos.load_vars;
  define_class(m, m.global, "LoadVars", lv_construct, lv_construct, lp);
  m.define_native(lp, "toString", lv_to_string);
  m.define_native(lp, "decode", lv_decode);
  m.define_native(lp, "send", lv_send);
}

}  // namespace brelvin::avm1
