// flash.net's socket classes and ObjectEncoding.
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

void install_net_socket(Machine& m) {
  Class* encoding = m.define_class("flash.net", "ObjectEncoding", m.builtin(Builtin::Object));
  m.static_const(encoding, "AMF0", Value::uinteger(0));
  m.static_const(encoding, "AMF3", Value::uinteger(3));
  m.static_const(encoding, "DEFAULT", Value::uinteger(3));
}

}  // namespace brelvin::avm2
