/*
 * Creates the prototypes and the global object of a Machine, then runs installers that fill them.
 */
#include "avm1/builtins.h"

namespace brelvin::avm1 {

void Machine::install_builtins() {
  protos.object = heap_.make<Object>(nullptr);
  protos.function = heap_.make<Object>(protos.object);
  global = heap_.make<Object>(protos.object);
  // Steps through Protos as an array of Object pointers; starting at index 2 relies on object and
  // function being its first two members.
  Object** p = &protos.object;
  // Every other prototype inherits from Object's.
  for (size_t i = 2; i < sizeof(Protos) / sizeof(Object*); ++i) p[i] = heap_.make<Object>(protos.object);
  protos.xml->set_proto(protos.xml_node);
  install_object(*this);
  install_array(*this);
  install_string(*this);
  install_number(*this);
  install_date(*this);
  install_error(*this);
  install_xml(*this);
  install_timers(*this);
  define(global, "_global", Value::object(global), kDontEnum);
}

}  // namespace brelvin::avm1
