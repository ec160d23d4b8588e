// The package functions of flash.utils: getTimer, the timeouts and
// intervals, and looking classes up by name.
#include <algorithm>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Gives scripts the machine's clock, its timers and its class table as plain functions. Each
// native reads its arguments through arg and leaves the work to the Machine, so nothing is stored
// here. Timeouts and intervals differ only in the repeat flag given to add_timer, which is why one
// clearing function can serve both names.
Value u_get_timer(Machine& m, Value, const Value*, uint32_t) { return Value::integer(to_int32(m.now_ms())); }

// setTimeout(fn, delay, args…) and setInterval: the id of a machine timer.
Value add_timer(Machine& m, const Value* a, uint32_t n, bool repeat) {
  // The start is held inside the array when fewer than two arguments came: n = 1 gives an empty
  // range, while n = 4 gives the last two, which go along with the callback.
  std::vector<Value> rest(a + std::min(n, 2u), a + n);
  return Value::integer(static_cast<int32_t>(m.add_timer(m.to_number(arg(a, n, 1)), repeat, arg(a, n, 0), std::move(rest))));
}
Value u_set_timeout(Machine& m, Value, const Value* a, uint32_t n) { return add_timer(m, a, n, false); }
Value u_set_interval(Machine& m, Value, const Value* a, uint32_t n) { return add_timer(m, a, n, true); }
Value u_clear_timer(Machine& m, Value, const Value* a, uint32_t n) {
  m.clear_timer(m.to_uint32(arg(a, n, 0)));
  return Value();
}
Value u_class_name(Machine& m, Value, const Value* a, uint32_t n) { return Value::string(m.qualified_class_name(arg(a, n, 0))); }
Value u_super_name(Machine& m, Value, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  // A class value stands for itself and any other value for its class, so an instance and its
  // class give the same answer.
  Class* c = v.is_object() && v.o->otype == OType::Class ? static_cast<Class*>(v.o) : m.class_of(v);
  if (!c || !c->base) return Value::null();
  return Value::string(m.qualified_class_name(Value::object(c->base)));
}
Value u_definition(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string name = m.to_string(arg(a, n, 0))->text();
  size_t sep = name.find(u"::");
  // The first "::" becomes a dot, so flash.utils::Dictionary is looked up as
  // flash.utils.Dictionary.
  if (sep != std::u16string::npos) name = name.substr(0, sep) + u"." + name.substr(sep + 2);
  Class* c = m.find_class(utf16_to_utf8(name));
  if (c) return Value::object(c);
  return m.throw_error(ErrorCode::NotDefined, {utf16_to_utf8(name)});
}

}  // namespace

void install_utils_functions(Machine& m) {
  m.global_function("flash.utils", "getTimer", u_get_timer);
  m.global_function("flash.utils", "setTimeout", u_set_timeout);
  m.global_function("flash.utils", "setInterval", u_set_interval);
  m.global_function("flash.utils", "clearTimeout", u_clear_timer);
  m.global_function("flash.utils", "clearInterval", u_clear_timer);
  m.global_function("flash.utils", "getQualifiedClassName", u_class_name);
  m.global_function("flash.utils", "getQualifiedSuperclassName", u_super_name);
  m.global_function("flash.utils", "getDefinitionByName", u_definition);
}

}  // namespace brelvin::avm2
