// flash.net: navigateToURL and SharedObject; the loaders are in net_loading.
#include "avm2/flash/class_support.h"
#include "avm2/flash/net_loading.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

Value navigate_to_url(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  std::string target = n > 1 && !a[1].is_nullish() ? m.to_utf8(a[1]) : "_blank";
  if (!h || !h->stage() || !h->stage()->navigate(url, target))
    return m.throw_error(ErrorCode::NavigationRefused, {url});
  return Value();
}

// A stored object that keeps its data for this run only.
Value get_local(Machine& m, Value, const Value*, uint32_t) {
  Object* so = m.new_object();
  so->dyn.set(m.intern("data"), Value::object(m.new_object()));
  so->dyn.set(m.intern("flush"), Value::object(placeholder_function(m, "flash.net.SharedObject.flush")));
  so->dyn.set(m.intern("clear"), Value::object(placeholder_function(m, "flash.net.SharedObject.clear")));
  return Value::object(so);
}

}  // namespace

void install_net(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  install_net_loading(m);
  m.global_function("flash.net", "navigateToURL", navigate_to_url);
  Class* shared = m.define_class("flash.net", "SharedObject", object);
  declare_members(m, shared, {Member::static_method("getLocal", get_local)});
}

}  // namespace brelvin::avm2
