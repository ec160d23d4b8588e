// flash.net.NetConnection and NetStream: progressive FLV playback through
// the stage's display::NetStream. A connection is "connected" only to null
// (no server); every other address (RTMP among them) fails. A playing
// stream is pumped once a frame by a machine timer, which also keeps it
// alive until close(); its notices become netStatus events and calls of
// the client's script data handlers.
#include "avm2/flash/class_support.h"
#include "media/amf0.h"
#include "display/net_stream.h"

namespace brelvin::avm2 {

namespace {

// The script side of a stream. Playback itself lives in the stage's core object, and this wrapper
// adds the timer that drives it and the object whose handlers receive script data.
struct NetStreamObj : Dispatcher {
  // Null when the object was made without a stage, so each use of it here is guarded by a null
  // test first.
  std::shared_ptr<display::NetStream> stream;
  uint32_t pump = 0;  // the machine timer, 0 when stopped
  Value client;       // undefined: the stream itself
  // The client may be reachable from nowhere but this field, so it must be marked here or it could
  // be collected while the stream still calls it.
  void trace(Machine& m) override {
    Dispatcher::trace(m);
    m.mark(client);
  }
};

// Null for anything but a NetStream. The tag test comes first, so the cast is tried on native
// objects alone; callers must handle null.
NetStreamObj* net_stream_of(Value v) {
  if (!v.is_object() || v.o->otype != OType::Native) return nullptr;
  return dynamic_cast<NetStreamObj*>(v.o);
}

Object* alloc_net_stream(Machine& m, Class*) {
  NetStreamObj* s = m.alloc<NetStreamObj>();
  // net_stream_of rejects objects without this tag, so leaving it out would turn the methods below
  // into no-ops.
  s->otype = OType::Native;
  if (display::Stage* stage = stage_of(m)) s->stream = std::make_shared<display::NetStream>(*stage);
  return s;
}

// Script data as the client's handlers receive it.
// The reader bounds the nesting, so the recursion is bounded too.
Value amf0_to_value(Machine& m, const amf0::Value& v) {
  switch (v.type) {
    case amf0::Type::number: return Value::number(v.number);
    // The reader keeps booleans in the number field, so any nonzero number is true.
    case amf0::Type::boolean: return Value::boolean(v.number != 0);
    case amf0::Type::string: return Value::string(m.str(std::string_view(v.text)));
    case amf0::Type::null: return Value::null();
    case amf0::Type::undefined: return Value();
    case amf0::Type::date: {
      Value ms = Value::number(v.number);
      return m.construct(Value::object(m.builtin(Builtin::Date)), &ms, 1);
    }
    case amf0::Type::array: {
      // Named members send the value to the object path below, which copies members alone: an
      // array with a "duration" member becomes an object with that property, while one with two
      // items and no members becomes an Array of length 2.
      if (!v.members.empty()) break;
      Array* a = m.new_array();
      for (const amf0::Value& item : v.items) a->items.push_back(amf0_to_value(m, item));
      return Value::object(a);
    }
    case amf0::Type::object: break;
  }
  // Objects, and ECMA arrays (named members, as onMetaData's), read as objects.
  Object* o = m.new_object();
  for (const auto& [name, member] : v.members) o->dyn.set(m.intern(utf8_to_utf16(name)), amf0_to_value(m, member));
  return Value::object(o);
}

// Builds the event without sending it: tell dispatches it at once, status_later hands it to a
// timer.
Value status_event(Machine& m, const std::string& code, const std::string& level) {
  Object* info = m.new_object();
  info->dyn.set(m.intern("code"), Value::string(m.str(std::string_view(code))));
  info->dyn.set(m.intern("level"), Value::string(m.str(std::string_view(level))));
  EventObj* e = new_event(m, "flash.events.NetStatusEvent", m.intern("netStatus"), false);
  m.set_public(Value::object(e), "info", Value::object(info));
  return Value::object(e);
}

Value dispatch_later(Machine& m, Value, const Value* a, uint32_t n) {
  dispatch_event(m, arg(a, n, 0), event_of(arg(a, n, 1)));
  return Value();
}

// NetConnection and NetStream tell their status on the next frame, as the
// player does, so listeners added right after the call hear it.
void status_later(Machine& m, Value target, const std::string& code, const std::string& level) {
  Value fn = Value::object(m.native_function(dispatch_later, "netStatus"));
  // The event is built now and only its dispatch waits, so it reports the status as it was at the
  // call, even if another connect or close follows before the timer runs.
  m.add_timer(0, false, fn, {target, status_event(m, code, level)});
}

// --- NetConnection ---

Value connect(Machine& m, Value self, const Value* a, uint32_t n) {
  Value address = arg(a, n, 0);
  // A missing argument, null, undefined and the text "null" all count as local.
  bool local = address.is_nullish() || m.to_utf8(address) == "null";
  // The literal is split because "c" is a hex digit: joined, the escape would read as \x01c and
  // name another key. The flag is set before the event is queued, so a listener already reads the
  // new state.
  m.set_public(self, "\x01" "connected", Value::boolean(local));
  if (!local) {
    if (display::Stage* stage = stage_of(m))
      stage->warn("NetConnection.connect: streaming servers are not supported (" + m.to_utf8(address) + ")");
    status_later(m, self, "NetConnection.Connect.Failed", "error");
    return Value();
  }
  status_later(m, self, "NetConnection.Connect.Success", "status");
  return Value();
}

Value connected(Machine& m, Value self, const Value*, uint32_t) {
  return Value::boolean(m.to_boolean(m.get_public(self, "\x01" "connected")));
}

Value connection_close(Machine& m, Value self, const Value*, uint32_t) {
  // Only the flag changes; no status event is sent.
  m.set_public(self, "\x01" "connected", Value::boolean(false));
  return Value();
}

// --- NetStream ---

void tell(Machine& m, Value self, NetStreamObj* s) {
  for (display::NetStreamNotice& notice : s->stream->take_notices()) {
    if (notice.kind == display::NetStreamNotice::Kind::status) {
      // Status goes to the stream even when a client is set. It needs no further delay, as opposed
      // to status_later.
      dispatch_event(m, self, event_of(status_event(m, notice.name, notice.level)));
      continue;
    }
    // Looked up for each notice, so a handler that replaces the client redirects the notices after
    // it.
    Value client = s->client.is_undefined() ? self : s->client;
    Value handler = client.is_object() ? m.get_public(client, notice.name) : Value();
    // A client without a handler of that name simply misses the notice, and its value is never
    // converted.
    if (!m.is_callable(handler)) continue;
    Value info = amf0_to_value(m, notice.value);
    m.call(handler, client, &info, 1);
  }
}

// What the script's own calls caused (a seek) is told before the clock moves.
Value pump(Machine& m, Value, const Value* a, uint32_t n) {
  // The stream comes as the first argument, not as this, because both the timer and close pass it
  // that way.
  Value self = arg(a, n, 0);
  NetStreamObj* s = net_stream_of(self);
  if (!s || !s->stream) return Value();
  tell(m, self, s);
  s->stream->update();
  // Tells what the update itself caused in the same run, not one frame later.
  tell(m, self, s);
  return Value();
}

void start_pump(Machine& m, Value self, NetStreamObj* s) {
  // A second play keeps the running timer; two timers would update the stream twice a frame.
  if (s->pump) return;
  s->pump = m.add_timer(1, true, Value::object(m.native_function(pump, "pump")), {self});
}

Value play(Machine& m, Value self, const Value* a, uint32_t n) {
  NetStreamObj* s = net_stream_of(self);
  if (!s || !s->stream) return Value();
  // Nothing is dispatched from here: notices caused by play wait for the pump.
  s->stream->play(m.to_utf8(arg(a, n, 0)));
  start_pump(m, self, s);
  return Value();
}

enum Control { kPause, kResume, kToggle, kClose };

Value control(Machine& m, Value self, const Value*, uint32_t) {
  NetStreamObj* s = net_stream_of(self);
  if (!s || !s->stream) return Value();
  // One function serves four methods, told apart by the number given at their declaration. Pausing
  // leaves the pump running, so notices are still told.
  switch (m.current_native()->native_data) {
    case kPause: s->stream->pause(); break;
    case kResume: s->stream->resume(); break;
    case kToggle: s->stream->toggle_pause(); break;
    case kClose:
      // Closing comes before the pump call so that its notices are queued in time; once the timer
      // is cleared, nothing would deliver them.
      s->stream->close();
      // The last notices are still told; then the pump stops.
      pump(m, Value(), &self, 1);
      m.clear_timer(s->pump);
      // Zero lets a later play start a new pump; with the old id left here, start_pump would
      // return early.
      s->pump = 0;
      break;
  }
  return Value();
}

Value seek(Machine& m, Value self, const Value* a, uint32_t n) {
  if (NetStreamObj* s = net_stream_of(self); s && s->stream) s->stream->seek(number_arg(m, a, n, 0));
  return Value();
}

enum Reading { kTime, kBytesLoaded, kBytesTotal, kBufferTime, kBufferLength };

Value reading(Machine& m, Value self, const Value*, uint32_t) {
  NetStreamObj* s = net_stream_of(self);
  // Without a stage every reading is 0.
  if (!s || !s->stream) return Value::number(0);
  switch (m.current_native()->native_data) {
    case kTime: return Value::number(s->stream->time());
    case kBytesLoaded: return Value::number(double(s->stream->bytes_loaded()));
    case kBytesTotal: return Value::number(double(s->stream->bytes_total()));
    case kBufferTime: return Value::number(s->stream->buffer_time());
    case kBufferLength: return Value::number(s->stream->buffer_length());
  }
  return Value::number(0);
}

Value set_buffer_time(Machine& m, Value self, const Value* a, uint32_t n) {
  if (NetStreamObj* s = net_stream_of(self); s && s->stream) s->stream->set_buffer_time(number_arg(m, a, n, 0));
  return Value();
}

Value get_client(Machine&, Value self, const Value*, uint32_t) {
  NetStreamObj* s = net_stream_of(self);
  // Matches the default in tell: until a client is set, the stream is its own client.
  return s && !s->client.is_undefined() ? s->client : self;
}

Value set_client(Machine& m, Value self, const Value* a, uint32_t n) {
  Value client = arg(a, n, 0);
  // Refuses primitives as well as null and undefined. A script returns to the default by assigning
  // the stream itself.
  if (!client.is_object()) return m.throw_error(ErrorCode::NullParameter, {"client"});
  if (NetStreamObj* s = net_stream_of(self)) s->client = client;
  return Value();
}

}  // namespace

// Gives other host code a share in the core, which can therefore outlive the script object. Null
// means either not a NetStream or one made without a stage.
std::shared_ptr<display::NetStream> net_stream_core(Value v) {
  NetStreamObj* s = net_stream_of(v);
  return s ? s->stream : nullptr;
}

void install_net_stream(Machine& m) {
  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  Class* connection = m.define_class("flash.net", "NetConnection", dispatcher);
  declare_members(m, connection, {
      Member::method("connect", connect),
      Member::method("close", connection_close),
      Member::getter("connected", connected),
      Member::stored("client"),
      Member::stored("objectEncoding"),
  });
  // The allocator makes instances NetStreamObj. NetConnection needs none, since its only state is
  // a hidden property.
  Class* stream = m.define_class("flash.net", "NetStream", dispatcher, alloc_net_stream);
  // The trailing constants arrive as native_data. Control and Reading both count from 0, so kPause
  // and kTime are the same number, and each constant must stay with its own function.
  declare_members(m, stream, {
      Member::method("play", play),
      Member::method("pause", control, kPause),
      Member::method("resume", control, kResume),
      Member::method("togglePause", control, kToggle),
      Member::method("close", control, kClose),
      Member::method("seek", seek),
      Member::getter("time", reading, kTime),
      Member::getter("bytesLoaded", reading, kBytesLoaded),
      Member::getter("bytesTotal", reading, kBytesTotal),
      Member::property("bufferTime", reading, set_buffer_time, kBufferTime),
      Member::getter("bufferLength", reading, kBufferLength),
      Member::property("client", get_client, set_client),
      Member::stored("soundTransform"),
      Member::stored("checkPolicyFile", Member::Default::False),
  });
}

}  // namespace brelvin::avm2
