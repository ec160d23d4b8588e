// flash.display.LoaderInfo and Loader: what a movie learns about itself
// (size, rate, version, page parameters), and loading, which is refused.
#include "avm2/flash/class_support.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

Value parameters(Machine& m, Value, const Value*, uint32_t) {
  Object* o = m.new_object();
  if (display::Stage* st = stage_of(m))
    for (auto& [k, v] : st->parameters()) o->dyn.set(m.intern(k), Value::string(m.str(std::string_view(v))));
  return Value::object(o);
}

enum LoaderInfoField { kWidth, kHeight, kFrameRate, kSwfVersion, kActionScriptVersion, kBytes, kAddress };

Value loader_info_get(Machine& m, Value, const Value*, uint32_t) {
  display::Stage* st = stage_of(m);
  switch (static_cast<LoaderInfoField>(m.current_native()->native_data)) {
    case kWidth: return Value::integer(st ? st->width() : 0);
    case kHeight: return Value::integer(st ? st->height() : 0);
    case kFrameRate: return Value::number(st ? st->frame_rate() : 24);
    case kSwfVersion: return Value::integer(st ? st->movie().header().version : 10);
    // The movie is whole before it runs, so scripts only compare the byte
    // counts with each other; they read the same small number.
    case kActionScriptVersion: case kBytes: return Value::integer(3);
    case kAddress: break;
  }
  return Value::string(m.intern(""));
}

Value content_loader_info(Machine& m, Value, const Value*, uint32_t) {
  Class* c = m.find_class("flash.display.LoaderInfo");
  return c ? m.construct(Value::object(c), nullptr, 0) : Value::null();
}

Value send_io_error(Machine& m, Value, const Value* a, uint32_t n) {
  EventObj* e = new_event(m, "flash.events.IOErrorEvent", m.intern("ioError"), false);
  m.set_public(Value::object(e), "text", Value::string(m.intern(error_message(ErrorCode::StreamError))));
  dispatch_event(m, arg(a, n, 0), e);
  return Value();
}

// Showing loaded content is not built yet: the load fails on the next frame,
// so movies take their failure path; refused at once without networking.
Value loader_load(Machine& m, Value self, const Value* a, uint32_t n) {
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  display::Stage* stage = stage_of(m);
  if (stage && stage->networking() == display::Networking::None)
    return m.throw_error(ErrorCode::NoInternetAccess, {url});
  m.warn_once("not supported yet: flash.display.Loader.load");
  m.add_timer(0, false, Value::object(m.native_function(send_io_error, "ioError")), {self});
  return Value();
}

}  // namespace

void install_display_loader(Machine& m) {
  Class* loader_info = m.define_class("flash.display", "LoaderInfo", m.find_class("flash.events.EventDispatcher"));
  declare_members(m, loader_info, {
      Member::getter("parameters", parameters),
      Member::getter("width", loader_info_get, kWidth),
      Member::getter("height", loader_info_get, kHeight),
      Member::getter("frameRate", loader_info_get, kFrameRate),
      Member::getter("swfVersion", loader_info_get, kSwfVersion),
      Member::getter("actionScriptVersion", loader_info_get, kActionScriptVersion),
      Member::getter("url", loader_info_get, kAddress),
      Member::getter("loaderURL", loader_info_get, kAddress),
      Member::getter("contentType", loader_info_get, kAddress),
      Member::getter("bytesLoaded", loader_info_get, kBytes),
      Member::getter("bytesTotal", loader_info_get, kBytes),
  });
  Class* loader = m.define_class("flash.display", "Loader", m.find_class("flash.display.DisplayObjectContainer"));
  declare_members(m, loader, {
      Member::method("load", loader_load),
      Member::getter("contentLoaderInfo", content_loader_info),
      Member::stored("content"),
  });
}

}  // namespace brelvin::avm2
