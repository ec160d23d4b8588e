// System (capabilities, security) and MovieClipLoader.
#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/ops.h"

namespace brelvin::avm1 {

namespace {

Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// Cross-movie scripting does not exist here (one movie per player), so
// granting it to other domains changes nothing.
Value no_effect(Machine&, Value, const Value*, int) { return Value(); }

Value loader_construct(Machine& m, Value, const Value*, int) {
  Object* o = m.new_object(m.get(m.get(m.global, "MovieClipLoader").as_object(), "prototype").as_object());
  make_broadcaster(m, o);
  return Value::object(o);
}

// Loading is refused like loadMovie; the listeners hear onLoadStart and
// onLoadError, as they would for an address that cannot be reached.
Value loader_load_clip(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o || argc < 2) return Value::boolean(false);
  Value target = args[1];
  if (!target.is_object()) {
    Frame f;
    f.target = f.original_target = m.root;
    target = Value::object(m.resolve_target(f, m.to_string(target)));
  }
  UrlRequest r;
  r.url = m.to_string(args[0]);
  r.target = host_of(m).target_path(target.as_object());
  r.load_into_target = true;
  ops::request_url(m, r);
  m.broadcast(o, "onLoadStart", &target, 1);
  Value error[3] = {target, m.text("URLNotFound"), Value::number(0)};
  m.broadcast(o, "onLoadError", error, 3);
  return Value::boolean(true);
}

Value loader_progress(Machine& m, Value, const Value*, int) {
  Object* p = m.new_object();
  m.put(p, "bytesLoaded", Value::number(0));
  m.put(p, "bytesTotal", Value::number(0));
  return Value::object(p);
}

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

  Object* lp = m.new_object();
  define_class(m, m.global, "MovieClipLoader", loader_construct, loader_construct, lp);
  m.define_native(lp, "loadClip", loader_load_clip);
  m.define_native(lp, "getProgress", loader_progress);
}

}  // namespace brelvin::avm1
