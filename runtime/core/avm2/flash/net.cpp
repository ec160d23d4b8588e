// flash.net: URLRequest, URLLoader, navigateToURL and SharedObject. The
// runtime has no network of its own; loads fail the way a movie expects.
#include "avm2/flash/class_support.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

Value url_request_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "url", n ? Value::string(m.to_string(a[0])) : Value::null());
  m.set_public(self, "method", Value::string(m.intern("GET")));
  return Value();
}

Value navigate_to_url(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  std::string target = n > 1 && !a[1].is_nullish() ? m.to_utf8(a[1]) : "_blank";
  if (!h || !h->stage() || !h->stage()->navigate(url, target))
    return m.throw_error(ErrorCode::NavigationRefused, {url});
  return Value();
}

Value send_io_error(Machine& m, Value, const Value* a, uint32_t n) {
  EventObj* e = new_event(m, "flash.events.IOErrorEvent", m.intern("ioError"), false);
  m.set_public(Value::object(e), "text", Value::string(m.intern(error_message(ErrorCode::StreamError))));
  dispatch_event(m, arg(a, n, 0), e);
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

// A load reports an IO error on the next frame, so movies take their
// failure path; where the page allows no network it is refused at once.
Value load_url(Machine& m, Value self, const Value* a, uint32_t n) {
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  DisplayHost* host = display_host(m);
  if (host && host->stage() && host->stage()->networking() == display::Networking::None)
    return m.throw_error(ErrorCode::NoInternetAccess, {url});
  m.add_timer(0, false, Value::object(m.native_function(send_io_error, "ioError")), {self});
  return Value();
}

void install_net(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* request = m.define_class("flash.net", "URLRequest", object);
  request->native_init = url_request_init;
  Class* loader = m.define_class("flash.net", "URLLoader", m.find_class("flash.events.EventDispatcher"));
  declare_members(m, loader, {Member::method("load", load_url)});
  m.define_class("flash.net", "URLVariables", object);
  m.global_function("flash.net", "navigateToURL", navigate_to_url);
  Class* shared = m.define_class("flash.net", "SharedObject", object);
  declare_members(m, shared, {Member::static_method("getLocal", get_local)});
}

}  // namespace brelvin::avm2
