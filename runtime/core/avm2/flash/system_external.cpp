// flash.external.ExternalInterface (calls to and from the page, where the
// page allows script access) and flash.system: Security, Capabilities,
// System and fscommand.
#include "avm2/flash/class_support.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

bool page_scripting_allowed(Machine& m) {
  DisplayHost* h = display_host(m);
  return h && h->stage() && h->stage()->script_access_allowed();
}

Value not_available(Machine& m) {
  return m.throw_error(ErrorCode::ExternalInterfaceAbsent);
}

Value available(Machine& m, Value, const Value*, uint32_t) { return Value::boolean(page_scripting_allowed(m)); }

Value add_callback(Machine& m, Value, const Value* a, uint32_t n) {
  // This check also guarantees that the display host on the next line is not null.
  if (!page_scripting_allowed(m)) return not_available(m);
  display_host(m)->external_callback(m.to_utf8(arg(a, n, 0)), arg(a, n, 1));
  return Value();
}

display::ExternalValue to_external(Machine& m, Value v) {
  display::ExternalValue e;
  switch (v.kind) {
    case Kind::Undefined: break;
    case Kind::Null: e.kind = display::ExternalValue::Kind::Null; break;
    case Kind::Boolean: e.kind = display::ExternalValue::Kind::Boolean; e.boolean = v.b; break;
    case Kind::Int: case Kind::Number: e.kind = display::ExternalValue::Kind::Number; e.number = v.as_double(); break;
    // Objects land here too, so the page receives their text and not their properties.
    default: e.kind = display::ExternalValue::Kind::String; e.string = m.to_utf8(v); break;
  }
  return e;
}

Value from_external(Machine& m, const display::ExternalValue& e) {
  switch (e.kind) {
    case display::ExternalValue::Kind::Null: return Value::null();
    case display::ExternalValue::Kind::Boolean: return Value::boolean(e.boolean);
    case display::ExternalValue::Kind::Number: return Value::number(e.number);
    case display::ExternalValue::Kind::String: return Value::string(m.str(std::string_view(e.string)));
    default: return Value();
  }
}

Value call(Machine& m, Value, const Value* a, uint32_t n) {
  if (!page_scripting_allowed(m)) return not_available(m);
  std::vector<display::ExternalValue> args;
  // Starts at 1 because a[0] is the name of the page function: call("f", 1, true) sends two
  // arguments, and a call without arguments sends none.
  for (uint32_t i = 1; i < n; ++i) args.push_back(to_external(m, a[i]));
  display::ExternalValue result;
  // A call the stage could not make gives null and raises nothing, so scripts have to test the
  // result.
  if (!display_host(m)->stage()->call_page(m.to_utf8(arg(a, n, 0)), args, result)) return Value::null();
  return from_external(m, result);
}

// Security: one movie per player and no cross-movie scripting, so granting
// access to other domains or loading their policy changes nothing.
// fscommand: standalone-player commands mean nothing inside a page.
// System.gc: the machine collects between frames anyway.
Value no_effect(Machine&, Value, const Value*, uint32_t) { return Value(); }

}  // namespace

void install_system_external(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* external = m.define_class("flash.external", "ExternalInterface", object);
  // The null setter makes available read-only.
  declare_members(m, external, {
      Member::static_property("available", available, nullptr),
      Member::static_method("addCallback", add_callback),
      Member::static_method("call", call),
  });
  m.static_const(external, "marshallExceptions", Value::boolean(false));

  m.global_function("flash.system", "fscommand", no_effect);
  Class* security = m.define_class("flash.system", "Security", object);
  declare_members(m, security, {
      Member::static_method("allowDomain", no_effect),
      Member::static_method("allowInsecureDomain", no_effect),
      Member::static_method("loadPolicyFile", no_effect),
  });
  m.static_const(security, "sandboxType", Value::string(m.intern("remote")));
  Class* capabilities = m.define_class("flash.system", "Capabilities", object);
  string_constants(m, capabilities, "playerType=PlugIn");
  // Set on its own because string_constants takes a comma-separated list, and the commas in this
  // value would split it.
  m.static_const(capabilities, "version", Value::string(m.intern("WIN 32,0,0,0")));
  string_constants(m, capabilities, "os=Windows,language=en");
  m.static_const(capabilities, "screenResolutionX", Value::integer(1920));
  m.static_const(capabilities, "screenResolutionY", Value::integer(1080));
  m.static_const(capabilities, "isDebugger", Value::boolean(false));
  m.static_const(capabilities, "hasAudio", Value::boolean(true));
  Class* system = m.define_class("flash.system", "System", object);
  declare_members(m, system, {Member::static_method("gc", no_effect)});
  // A constant 16777216 bytes, which does not follow what the machine really uses.
  m.static_const(system, "totalMemory", Value::integer(16 << 20));
}

}  // namespace brelvin::avm2
