// flash.accessibility: AccessibilityProperties, the plain description a
// movie gives a display object for screen readers (kept, not read aloud).
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

void install_accessibility(Machine& m) {
  Class* properties = m.define_class("flash.accessibility", "AccessibilityProperties", m.builtin(Builtin::Object));
  for (const char* name : {"name", "description", "shortcut"})
    m.instance_slot(properties, name, Value::string(m.intern("")), kTypeString);
  for (const char* name : {"silent", "forceSimple", "noAutoLabeling"})
    m.instance_slot(properties, name, Value::boolean(false), kTypeBoolean);
}

}  // namespace brelvin::avm2
