// flash.ui: key codes, and the mouse and context menu classes movies touch.
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

// Registers the flash.ui classes: Keyboard receives its key codes as constants from a small table,
// while Mouse, ContextMenu and ContextMenuItem gain no members here. The context menu classes
// derive from EventDispatcher, which is looked up by name, so the event classes have to be
// installed first.
void install_ui(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  declare_members(m, m.define_class("flash.ui", "Mouse", object), {});
  Class* keyboard = m.define_class("flash.ui", "Keyboard", object);
  const std::pair<const char*, int> keys[] = {{"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"SPACE", 32},
                                              {"ENTER", 13}, {"ESCAPE", 27}, {"SHIFT", 16}, {"CONTROL", 17}, {"TAB", 9},
                                              {"BACKSPACE", 8}, {"DELETE", 46}};
  for (auto& [name, code] : keys) m.static_const(keyboard, name, Value::integer(code));
  declare_members(m, m.define_class("flash.ui", "ContextMenu", dispatcher), {});
  m.define_class("flash.ui", "ContextMenuItem", dispatcher);
}

}  // namespace brelvin::avm2
