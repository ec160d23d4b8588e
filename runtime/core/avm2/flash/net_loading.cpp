// flash.net loads through the stage's loading service: URLRequest and its
// headers, URLVariables, URLLoader, URLStream and sendToURL. A loader stays
// alive while its load runs, and hears open, progress, httpStatus and then
// complete, ioError (#2032) or securityError (#2048) on the frame loop.
#include "avm2/flash/net_loading.h"

#include <iterator>

#include "avm2/flash/class_support.h"
#include "display/stage.h"
#include "display/url_variables.h"

namespace brelvin::avm2 {

namespace {

// Where a script object keeps what scripts must not see.
const char* const kLoadId = "\x01load";

// Running loads' owners by id, so collection keeps them.
Object* in_flight(Machine& m) {
  // The table hangs on the URLRequest class object under a hidden key and is made on first use.
  // start_load adds an owner; its on_complete or cancel_load takes it out.
  Class* c = m.find_class("flash.net.URLRequest");
  Str* key = m.intern("\x01inFlight");
  if (Value* v = c->dyn.find(key); v && v->is_object()) return v->o;
  Object* o = m.new_object();
  c->dyn.set(key, Value::object(o));
  return o;
}

// Load 7 is kept under "#7"; adding, finding and removing an owner must all build the key here.
Str* id_key(Machine& m, uint32_t id) { return m.intern("#" + std::to_string(id)); }

// fire wraps this in a native function so that the dispatch runs inside call_from_host. The
// arguments are the target and the event; a second argument that is no event is ignored.
Value dispatch_prepared(Machine& m, Value, const Value* a, uint32_t n) {
  if (EventObj* e = event_of(arg(a, n, 1))) dispatch_event(m, arg(a, n, 0), e);
  return Value();
}

void put_variables(Machine& m, Value target, std::string_view text) {
  // For a=1&a=2&a=3 the first value is stored as a string, the second turns it into an array of
  // both, and the third is pushed onto that array.
  for (auto& [name, value] : display::decode_variables(text)) {
    Str* key = m.intern(utf8_to_utf16(name));
    Value v = Value::string(m.str(std::string_view(value)));
    Value* old = target.is_object() ? target.o->dyn.find(key) : nullptr;
    // A name given twice holds all its values, in order.
    if (old && old->is_object() && old->o->otype == OType::Array) {
      Value push = m.get_public(*old, "push");
      m.call(push, *old, &v, 1);
    } else if (old) {
      Array* list = m.new_array();
      Value both[2] = {*old, v};
      m.call(m.get_public(Value::object(list), "push"), Value::object(list), both, 2);
      target.o->dyn.set(key, Value::object(list));
    } else {
      target.o->dyn.set(key, v);
    }
  }
}

std::string variables_text(Machine& m, Value vars) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!vars.is_object()) return {};
  PropMap& d = vars.o->dyn;
  // Only enumerable entries with a key are taken. An array gives one pair per item under the same
  // name, so 1 and 2 under a become a=1&a=2, the form put_variables gathers into an array again.
  for (size_t i = d.next(0); i < d.entries.size(); i = d.next(i + 1)) {
    const PropMap::Entry& e = d.entries[i];
    if (!e.key || !e.enumerable) continue;
    std::string name = utf16_to_utf8(e.key->text());
    if (e.value.is_object() && e.value.o->otype == OType::Array) {
      for (Value item : items_of(e.value)) pairs.emplace_back(name, m.to_utf8(item));
    } else {
      pairs.emplace_back(name, m.to_utf8(e.value));
    }
  }
  return display::encode_variables(pairs);
}

bool is_variables(Machine& m, Value v) {
  Class* c = m.find_class("flash.net.URLVariables");
  return v.is_object() && c && m.is_type(v, c);
}

Value variables_init(Machine& m, Value self, const Value* a, uint32_t n) {
  if (n && !a[0].is_nullish()) put_variables(m, self, m.to_utf8(a[0]));
  return Value();
}

Value variables_decode(Machine& m, Value self, const Value* a, uint32_t n) {
  put_variables(m, self, m.to_utf8(arg(a, n, 0)));
  return Value();
}

Value variables_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return Value::string(m.str(std::string_view(variables_text(m, self))));
}

Value header_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "name", Value::string(n > 0 ? m.to_string(a[0]) : m.n.empty));
  m.set_public(self, "value", Value::string(n > 1 ? m.to_string(a[1]) : m.n.empty));
  return Value();
}

// request_from reads these properties by name, so the defaults give it a method, a content type
// and a header list even when the script sets only url.
Value request_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "url", n && !a[0].is_nullish() ? Value::string(m.to_string(a[0])) : Value::null());
  m.set_public(self, "method", Value::string(m.intern("GET")));
  m.set_public(self, "data", Value::null());
  m.set_public(self, "contentType", Value::string(m.intern("application/x-www-form-urlencoded")));
  m.set_public(self, "requestHeaders", Value::object(m.new_array()));
  return Value();
}

}  // namespace

// Target and event are held in extra_roots because the event may be referenced from nowhere but
// C++ locals during the call. The last two entries are cut off afterwards, so whatever runs in
// between must leave the list at the length it found.
void fire(Machine& m, Value target, EventObj* e) {
  Value args[2] = {target, Value::object(e)};
  m.extra_roots.push_back(args[0]);
  m.extra_roots.push_back(args[1]);
  m.call_from_host(Value::object(m.native_function(dispatch_prepared, "dispatch")), target, args, 2);
  m.extra_roots.resize(m.extra_roots.size() - 2);
}

namespace {

EventObj* progress_event(Machine& m, const char* type, uint64_t loaded, int64_t total) {
  EventObj* e = new_event(m, "flash.events.ProgressEvent", m.intern(type), false);
  m.set_public(Value::object(e), "bytesLoaded", Value::number(double(loaded)));
  m.set_public(Value::object(e), "bytesTotal", Value::number(total < 0 ? 0 : double(total)));
  return e;
}

// A security refusal is reported as 2048 and any other error as 2032. The requester appears only
// in the security text.
EventObj* error_event(Machine& m, const display::LoadResult& r, const std::string& requester) {
  bool security = r.error == display::LoadError::Security;
  EventObj* e = new_event(m, security ? "flash.events.SecurityErrorEvent" : "flash.events.IOErrorEvent",
                          m.intern(security ? "securityError" : "ioError"), false);
  std::string text = security ? "Error #2048: Security sandbox violation: " + requester + " cannot load data from " +
                                    r.final_url + "."
                              : "Error #2032: Stream Error. URL: " + r.final_url;
  m.set_public(Value::object(e), "text", Value::string(m.str(std::string_view(text))));
  m.set_public(Value::object(e), "errorID", Value::integer(security ? 2048 : 2032));
  return e;
}

}  // namespace

// Fills out from the request's public properties. False means a null request has thrown, so
// callers must return without loading.
bool request_from(Machine& m, Value request, display::LoadRequest& out) {
  if (request.is_nullish()) {
    m.throw_error(ErrorCode::NullParameter, {"request"});
    return false;
  }
  out.url = m.to_utf8(m.get_public(request, "url"));
  std::string method = m.to_utf8(m.get_public(request, "method"));
  // Only these two spellings give POST; any other value, such as PUT, is sent as GET.
  out.method = method == "POST" || method == "post" ? "POST" : "GET";
  Value data = m.get_public(request, "data");
  std::vector<uint8_t>* bytes = bytearray_bytes(data);
  // A ByteArray gives no text: in a POST its bytes become the body, and in a GET it is left out.
  std::string text = data.is_nullish() ? "" : is_variables(m, data) ? variables_text(m, data) : bytes ? "" : m.to_utf8(data);
  if (out.method == "GET") {
    // Data x=1 turns page into page?x=1, and page?a=2 into page?a=2&x=1.
    if (!text.empty()) out.url += (out.url.find('?') == std::string::npos ? "?" : "&") + text;
  } else {
    if (bytes) out.body = *bytes;
    else out.body.assign(text.begin(), text.end());
    Value type = m.get_public(request, "contentType");
    out.headers.emplace_back("Content-Type", type.is_nullish() ? "application/x-www-form-urlencoded" : m.to_utf8(type));
  }
  for (Value h : items_of(m.get_public(request, "requestHeaders")))
    out.headers.emplace_back(m.to_utf8(m.get_public(h, "name")), m.to_utf8(m.get_public(h, "value")));
  return true;
}

// Returns the load's id, or 0 when nothing was started: no stage, or networking off, which also
// throws. The owner's open, progress, httpStatus and error events are fired here, but complete
// only when the caller gave no on_complete.
uint32_t start_load(Machine& m, Value owner, display::LoadRequest request, LoadEvents events) {
  display::Stage* stage = stage_of(m);
  if (!stage) return 0;
  if (stage->networking() == display::Networking::None) {
    m.throw_error(ErrorCode::NoInternetAccess, {request.url});
    return 0;
  }
  Object* keep = in_flight(m);
  Machine* mp = &m;
  std::string requester = stage->loads().movie_url();
  // The id is known only once start returns, after the callbacks are built, so on_complete reads
  // it through this holder. That relies on start not running the callbacks before it returns;
  // otherwise on_complete would look for "#0" and the entry set last would stay.
  auto id_holder = std::make_shared<uint32_t>(0);
  display::LoadCallbacks cb;
  cb.keep_body = events.keep_body;
  cb.on_response = [mp, owner, events, id_holder](const display::LoadResponse&) {
    fire(*mp, owner, new_event(*mp, "flash.events.Event", mp->intern("open"), false));
    if (events.on_open) events.on_open();
  };
  cb.on_data = [mp, owner, events](ByteSpan chunk, uint64_t loaded, int64_t total) {
    // The caller gets the chunk before the progress event, so a progress listener on a URLStream
    // can already read the new bytes.
    if (events.on_data) events.on_data(chunk);
    if (events.on_progress) {
      events.on_progress(loaded, total);
    } else {
      // Without an on_progress hook the counts go into the owner's public properties, which for a
      // Sound means sound_bytes_set.
      mp->set_public(owner, "bytesLoaded", Value::number(double(loaded)));
      mp->set_public(owner, "bytesTotal", Value::number(total < 0 ? 0 : double(total)));
    }
    fire(*mp, owner, progress_event(*mp, "progress", loaded, total));
  };
  cb.on_complete = [mp, owner, events, id_holder, requester](const display::LoadResult& r) {
    Machine& m = *mp;
    if (Value* v = in_flight(m)->dyn.find(id_key(m, *id_holder))) *v = Value();
    in_flight(m)->dyn.remove(id_key(m, *id_holder));
    // The owner has just left the in-flight table that kept it from collection, so it is rooted
    // here until the last event has been fired.
    m.extra_roots.push_back(owner);
    EventObj* status = new_event(m, "flash.events.HTTPStatusEvent", m.intern("httpStatus"), false);
    m.set_public(Value::object(status), "status", Value::integer(r.http_status));
    m.set_public(Value::object(status), "responseURL", Value::string(m.str(std::string_view(r.final_url))));
    fire(m, owner, status);
    // httpStatus has gone out for success and failure alike. On failure the caller's hook runs
    // before the error event, so listeners see the state it leaves.
    if (!r.ok()) {
      if (events.on_failed) events.on_failed(r);
      fire(m, owner, error_event(m, r, requester));
    } else if (events.on_complete) {
      // With this hook, firing complete is the caller's duty, so that it can store the result
      // first.
      events.on_complete(r);
    } else {
      fire(m, owner, new_event(m, "flash.events.Event", m.intern("complete"), false));
    }
    m.extra_roots.pop_back();
  };
  uint32_t id = stage->loads().start(std::move(request), std::move(cb));
  *id_holder = id;
  keep->dyn.set(id_key(m, id), owner);
  return id;
}

void cancel_load(Machine& m, Value owner) {
  display::Stage* stage = stage_of(m);
  Value id = m.get_public(owner, kLoadId);
  // An owner with no load remembered is left alone, so the load methods can call this without
  // knowing whether one runs.
  if (!stage || !id.is_number()) return;
  uint32_t n = m.to_uint32(id);
  stage->loads().cancel(n);
  in_flight(m)->dyn.remove(id_key(m, n));
  m.set_public(owner, kLoadId, Value());
}

void remember_load(Machine& m, Value owner, uint32_t id) {
  // Stored as a signed integer and read back with to_uint32, so an id of 4294967295 goes in as -1
  // and comes out unchanged.
  m.set_public(owner, kLoadId, Value::integer(int32_t(id)));
}

namespace {

Value loader_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "dataFormat", Value::string(m.intern("text")));
  m.set_public(self, "data", Value());
  m.set_public(self, "bytesLoaded", Value::integer(0));
  m.set_public(self, "bytesTotal", Value::integer(0));
  if (n && !a[0].is_nullish()) {
    // Called through the object's public load property, not loader_load directly, so a subclass
    // that overrides load gets the request.
    Value load = m.get_public(self, "load");
    m.call(load, self, a, 1);
  }
  return Value();
}

// The body as a string: UTF-8 after a byte-order mark, or UTF-16 after its own.
Value body_text(Machine& m, const std::vector<uint8_t>& body) {
  // The mark picks the byte order: FF FE 41 00 and FE FF 00 41 both give the letter A. An odd last
  // byte is dropped.
  if (body.size() >= 2 && (body[0] == 0xFF || body[0] == 0xFE) && (body[1] == 0xFE || body[1] == 0xFF)) {
    bool le = body[0] == 0xFF;
    std::u16string s;
    for (size_t i = 2; i + 1 < body.size(); i += 2) s += char16_t(le ? body[i] | body[i + 1] << 8 : body[i] << 8 | body[i + 1]);
    return Value::string(m.str(std::move(s)));
  }
  size_t skip = body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF ? 3 : 0;
  return Value::string(m.str(std::string_view(reinterpret_cast<const char*>(body.data()) + skip, body.size() - skip)));
}

Value loader_load(Machine& m, Value self, const Value* a, uint32_t n) {
  display::LoadRequest request;
  if (!request_from(m, arg(a, n, 0), request)) return Value();
  // Comes after the request was read, so a null request throws and leaves the running load as it
  // was. A loader runs one load at a time.
  cancel_load(m, self);
  Machine* mp = &m;
  LoadEvents events;
  events.on_complete = [mp, self](const display::LoadResult& r) {
    Machine& m = *mp;
    // Read once the body has arrived, so a script may set dataFormat up to then. Any value but
    // binary and variables gives text.
    std::string format = m.to_utf8(m.get_public(self, "dataFormat"));
    Value data;
    if (format == "binary") {
      data = m.construct_from_host(m.builtin(Builtin::ByteArray), nullptr, 0);
      if (std::vector<uint8_t>* bytes = bytearray_bytes(data)) *bytes = r.body;
    } else if (format == "variables") {
      Class* c = m.find_class("flash.net.URLVariables");
      data = m.construct_from_host(c, nullptr, 0);
      put_variables(m, data, std::string_view(reinterpret_cast<const char*>(r.body.data()), r.body.size()));
    } else {
      data = body_text(m, r.body);
    }
    // The data and both counts are set before complete fires, so a listener can read them. With an
    // unknown total, the bytes loaded stand for it.
    m.set_public(self, "data", data);
    m.set_public(self, "bytesLoaded", Value::number(double(r.loaded)));
    m.set_public(self, "bytesTotal", Value::number(double(r.total < 0 ? r.loaded : r.total)));
    fire(m, self, new_event(m, "flash.events.Event", m.intern("complete"), false));
  };
  uint32_t id = start_load(m, self, std::move(request), std::move(events));
  if (id) remember_load(m, self, id);
  return Value();
}

Value loader_close(Machine& m, Value self, const Value*, uint32_t) {
  cancel_load(m, self);
  return Value();
}

// URLStream: the bytes as they arrive, read with the IDataInput methods of
// the ByteArray it keeps.
Value stream_buffer(Machine& m, Value self) {
  // Made on first use and then reused, so the read methods see the same ByteArray that stream_load
  // fills.
  Value b = m.get_public(self, "\x01buffer");
  if (bytearray_bytes(b)) return b;
  b = m.construct_from_host(m.builtin(Builtin::ByteArray), nullptr, 0);
  m.set_public(self, "\x01buffer", b);
  return b;
}

Value stream_load(Machine& m, Value self, const Value* a, uint32_t n) {
  display::LoadRequest request;
  if (!request_from(m, arg(a, n, 0), request)) return Value();
  cancel_load(m, self);
  Value buffer = stream_buffer(m, self);
  // A new load drops the unread bytes of the last one. The position must go back to 0 with them,
  // or reads could start past the new bytes.
  bytearray_bytes(buffer)->clear();
  *bytearray_position(buffer) = 0;
  m.set_public(self, "connected", Value::boolean(true));
  Machine* mp = &m;
  LoadEvents events;
  // The chunks go straight into the buffer through on_data, so the body is not needed again at the
  // end.
  events.keep_body = false;
  // The captured buffer stays alive because self holds it under the hidden key, and self is in the
  // in-flight table while the load runs.
  events.on_data = [buffer](ByteSpan chunk) {
    std::vector<uint8_t>* bytes = bytearray_bytes(buffer);
    bytes->insert(bytes->end(), chunk.data, chunk.data + chunk.size);
  };
  auto ended = [mp, self] { mp->set_public(self, "connected", Value::boolean(false)); };
  events.on_failed = [ended](const display::LoadResult&) { ended(); };
  // connected turns false before complete fires, so a listener sees the stream as ended; the bytes
  // stay in the buffer to be read.
  events.on_complete = [mp, self, ended](const display::LoadResult&) {
    ended();
    fire(*mp, self, new_event(*mp, "flash.events.Event", mp->intern("complete"), false));
  };
  uint32_t id = start_load(m, self, std::move(request), std::move(events));
  if (id) remember_load(m, self, id);
  return Value();
}

Value stream_close(Machine& m, Value self, const Value*, uint32_t) {
  cancel_load(m, self);
  m.set_public(self, "connected", Value::boolean(false));
  return Value();
}

Value stream_bytes_available(Machine& m, Value self, const Value*, uint32_t) {
  Value b = stream_buffer(m, self);
  // The position is held to the size before subtracting, as the difference is unsigned: of 10
  // bytes, position 4 leaves 6, and position 12 leaves 0 instead of wrapping round.
  return Value::number(double(bytearray_bytes(b)->size() - std::min<size_t>(*bytearray_position(b), bytearray_bytes(b)->size())));
}

// install_net_loading registers each name with its index here, and stream_read uses that index to
// find the buffer's method, so another read method needs only another entry.
const char* const kStreamReads[] = {"readByte", "readUnsignedByte", "readShort", "readUnsignedShort", "readInt",
                                    "readUnsignedInt", "readFloat", "readDouble", "readBoolean", "readUTF",
                                    "readUTFBytes", "readMultiByte", "readBytes", "readObject"};

// Each read method is the buffer's own, called on the buffer.
Value stream_read(Machine& m, Value self, const Value* a, uint32_t n) {
  Value b = stream_buffer(m, self);
  return m.call(m.get_public(b, kStreamReads[m.current_native()->native_data]), b, a, n);
}

Value send_to_url(Machine& m, Value, const Value* a, uint32_t n) {
  display::LoadRequest request;
  if (!request_from(m, arg(a, n, 0), request)) return Value();
  // Goes to the service directly rather than through start_load, so there is no owner, no
  // in-flight entry and no event.
  display::Stage* stage = stage_of(m);
  if (!stage) return Value();
  if (stage->networking() == display::Networking::None) return m.throw_error(ErrorCode::NoInternetAccess, {request.url});
  // Nobody hears the answer.
  stage->loads().start(std::move(request), {});
  return Value();
}

}  // namespace

void install_net_loading(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  Class* request = m.define_class("flash.net", "URLRequest", object);
  request->native_init = request_init;
  Class* header = m.define_class("flash.net", "URLRequestHeader", object);
  header->native_init = header_init;
  string_constants(m, m.define_class("flash.net", "URLRequestMethod", object), "GET=GET,POST=POST");
  string_constants(m, m.define_class("flash.net", "URLLoaderDataFormat", object),
                   "TEXT=text,BINARY=binary,VARIABLES=variables");
  Class* variables = m.define_class("flash.net", "URLVariables", object);
  variables->native_init = variables_init;
  declare_members(m, variables, {
      Member::method("decode", variables_decode),
      Member::method("toString", variables_to_string),
  });
  Class* status = m.define_class("flash.events", "HTTPStatusEvent", m.find_class("flash.events.Event"));
  // start_load sets both slots by name before it fires httpStatus.
  m.instance_slot(status, "status", Value::integer(0), kTypeInt);
  m.instance_slot(status, "responseURL", Value::null());
  string_constants(m, status, "HTTP_STATUS=httpStatus,HTTP_RESPONSE_STATUS=httpResponseStatus");
  Class* loader = m.define_class("flash.net", "URLLoader", dispatcher);
  loader->native_init = loader_init;
  declare_members(m, loader, {
      Member::method("load", loader_load),
      Member::method("close", loader_close),
  });
  Class* stream = m.define_class("flash.net", "URLStream", dispatcher);
  declare_members(m, stream, {
      Member::method("load", stream_load),
      Member::method("close", stream_close),
      Member::getter("bytesAvailable", stream_bytes_available),
  });
  for (int32_t i = 0; i < int32_t(std::size(kStreamReads)); ++i) m.method(stream, kStreamReads[i], stream_read, i);
  m.global_function("flash.net", "sendToURL", send_to_url);
}

}  // namespace brelvin::avm2
