// System (capabilities and security).
#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/ops.h"

namespace brelvin::avm1 {

namespace {

// Movies loaded into one player share its script space whatever their
// domains, so granting access to other domains changes nothing.
Value no_effect(Machine&, Value, const Value*, int) { return Value(); }

}  // namespace

void install_system(Machine& m, Avm1Host& host) {
  Object* system = m.new_object();
  Object* caps = m.new_object();
  m.put(caps, "version", m.text("LNX 9,0,0,0"));
  m.put(caps, "os", m.text("Linux"));
  m.put(caps, "language", m.text("en"));
  m.put(caps, "playerType", m.text("PlugIn"));
  m.put(caps, "screenResolutionX", Value::number(host.stage().width()));
  m.put(caps, "screenResolutionY", Value::number(host.stage().height()));
  m.put(caps, "hasAudio", Value::boolean(true));
  m.put(caps, "hasMP3", Value::boolean(true));
  m.put(caps, "isDebugger", Value::boolean(false));
  m.put(system, "capabilities", Value::object(caps));
  Object* security = m.new_object();
  m.define_native(security, "allowDomain", no_effect);
  m.define_native(security, "allowInsecureDomain", no_effect);
  m.define_native(security, "loadPolicyFile", no_effect);
  m.put(system, "security", Value::object(security));
  m.put(system, "useCodepage", Value::boolean(false));
  m.define(m.global, "System", Value::object(system), kDontEnum);

}

}  // namespace brelvin::avm1
