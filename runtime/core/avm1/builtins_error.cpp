// Error.
#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

Value error_call(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  // A plain call, with no this or with the global object as this, gets a fresh error; otherwise
  // the object passed in is filled and returned.
  if (!o || o == m.global) o = m.new_object(m.protos.error);
  // With no message, or undefined, nothing is stored, so a read finds the "Error" default on the
  // prototype.
  if (argc > 0 && !args[0].is_undefined()) m.put(o, "message", args[0]);
  return Value::object(o);
}

Value error_to_string(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  return m.text(o ? m.to_string(m.get(o, "message")) : "Error");
}

}  // namespace

void install_error(Machine& m) {
  Object* ep = m.protos.error;
  define_class(m, m.global, "Error", error_call, nullptr, ep);
  m.define(ep, "name", m.text("Error"), kDontEnum);
  m.define(ep, "message", m.text("Error"), kDontEnum);
  m.define_native(ep, "toString", error_to_string);
}

}  // namespace brelvin::avm1
