// NetConnection, NetStream and Video.attachVideo: progressive FLV playback
// through the stage's display::NetStream. A connection is made only to null
// (no server); every other address (RTMP among them) fails. A playing
// stream is pumped once a frame by a machine timer, which also keeps it
// alive until close(); its notices become calls of its onStatus,
// onMetaData and onCuePoint.
#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "display/net_stream.h"
#include "display/video_object.h"

namespace brelvin::avm1 {

namespace {

Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// The script object of a stream: its core stream, and the figures scripts
// read as properties.
class NetStreamObject final : public Object {
 public:
  NetStreamObject(Object* proto, display::Stage& stage)
      : Object(proto), stream(std::make_shared<display::NetStream>(stage)) {
    computed = true;
  }
  bool get_special(Machine&, std::string_view name, Value& out) override {
    if (name == "time") out = Value::number(stream->time());
    else if (name == "bytesLoaded") out = Value::number(double(stream->bytes_loaded()));
    else if (name == "bytesTotal") out = Value::number(double(stream->bytes_total()));
    else if (name == "bufferTime") out = Value::number(stream->buffer_time());
    else if (name == "bufferLength") out = Value::number(stream->buffer_length());
    else return false;
    return true;
  }
  std::shared_ptr<display::NetStream> stream;
  int pump = 0;  // the machine timer, 0 when stopped
};

NetStreamObject* stream_of(const Value& v) { return dynamic_cast<NetStreamObject*>(v.as_object()); }

Value status_info(Machine& m, const std::string& code, const std::string& level) {
  Object* info = m.new_object();
  m.put(info, "code", m.text(code));
  m.put(info, "level", m.text(level));
  return Value::object(info);
}

// The reader bounds the nesting, so the recursion is bounded too.
Value amf0_to_value(Machine& m, const amf0::Value& v) {
  switch (v.type) {
    case amf0::Type::number: return Value::number(v.number);
    case amf0::Type::boolean: return Value::boolean(v.number != 0);
    case amf0::Type::string: return m.text(v.text);
    case amf0::Type::null: return Value::null();
    case amf0::Type::undefined: return Value();
    case amf0::Type::date: {
      Value ms = Value::number(v.number);
      return m.construct(m.get(m.global, "Date"), &ms, 1);
    }
    case amf0::Type::array: {
      if (!v.members.empty()) break;
      Array* a = m.new_array();
      for (const amf0::Value& item : v.items) a->items.push_back(amf0_to_value(m, item));
      return Value::object(a);
    }
    case amf0::Type::object: break;
  }
  // Objects, and ECMA arrays (named members, as onMetaData's), read as objects.
  Object* o = m.new_object();
  for (const auto& [name, member] : v.members) m.put(o, m.str(name), amf0_to_value(m, member));
  return Value::object(o);
}

// Calls a handler on the next frame, as the player tells status.
void call_later(Machine& m, Object* target, const char* handler, Value argument) {
  Machine::Timer t{};
  t.self = Value::object(target);
  t.method = m.str(handler);
  t.args = {argument};
  t.interval_ms = 0;
  m.add_timer(std::move(t));
}

// --- NetConnection ---

Value connection_construct(Machine& m, Value, const Value*, int) {
  Object* o = m.new_object(m.protos.net_connection);
  m.put(o, "isConnected", Value::boolean(false));
  return Value::object(o);
}

Value connect(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value::boolean(false);
  Value address = arg(args, argc, 0);
  bool local = address.is_nullish() || m.to_string(address) == "null";
  m.put(o, "isConnected", Value::boolean(local));
  if (!local) {
    host_of(m).stage().warn("NetConnection.connect: streaming servers are not supported (" + m.to_string(address) + ")");
    call_later(m, o, "onStatus", status_info(m, "NetConnection.Connect.Failed", "error"));
    return Value::boolean(false);
  }
  call_later(m, o, "onStatus", status_info(m, "NetConnection.Connect.Success", "status"));
  return Value::boolean(true);
}

// --- NetStream ---

void tell(Machine& m, NetStreamObject* s) {
  for (display::NetStreamNotice& notice : s->stream->take_notices()) {
    Value info = notice.kind == display::NetStreamNotice::Kind::status ? status_info(m, notice.name, notice.level)
                                                                        : amf0_to_value(m, notice.value);
    m.call_method(s, notice.kind == display::NetStreamNotice::Kind::status ? "onStatus" : notice.name, &info, 1);
  }
}

// What the script's own calls caused (a seek) is told before the clock moves.
Value pump(Machine& m, Value self, const Value*, int) {
  NetStreamObject* s = stream_of(self);
  if (!s) return Value();
  tell(m, s);
  s->stream->update();
  tell(m, s);
  return Value();
}

Value stream_construct(Machine& m, Value, const Value*, int) {
  return Value::object(m.heap().make<NetStreamObject>(m.protos.net_stream, host_of(m).stage()));
}

void start_pump(Machine& m, NetStreamObject* s) {
  if (s->pump) return;
  Machine::Timer t{};
  t.self = Value::object(s);
  t.method = m.str("\x01pump");
  t.interval_ms = 1;
  t.repeat = true;
  s->pump = m.add_timer(std::move(t));
}

Value play(Machine& m, Value self, const Value* args, int argc) {
  NetStreamObject* s = stream_of(self);
  if (!s) return Value();
  s->stream->play(m.to_string(arg(args, argc, 0)));
  start_pump(m, s);
  return Value();
}

// pause(): toggles; pause(true) pauses; pause(false) resumes.
Value pause(Machine& m, Value self, const Value* args, int argc) {
  NetStreamObject* s = stream_of(self);
  if (!s) return Value();
  if (argc == 0 || arg(args, argc, 0).is_undefined()) s->stream->toggle_pause();
  else if (m.to_bool(args[0])) s->stream->pause();
  else s->stream->resume();
  return Value();
}

Value seek(Machine& m, Value self, const Value* args, int argc) {
  if (NetStreamObject* s = stream_of(self)) s->stream->seek(m.to_number(arg(args, argc, 0)));
  return Value();
}

Value close(Machine& m, Value self, const Value*, int) {
  NetStreamObject* s = stream_of(self);
  if (!s) return Value();
  s->stream->close();
  pump(m, self, nullptr, 0);
  m.clear_timer(s->pump);
  s->pump = 0;
  return Value();
}

Value set_buffer_time(Machine& m, Value self, const Value* args, int argc) {
  if (NetStreamObject* s = stream_of(self)) s->stream->set_buffer_time(m.to_number(arg(args, argc, 0)));
  return Value();
}

// --- Video ---

// Videos have no class of their own among the wrappers (as_ref leaves them out).
display::VideoObject* video_of(const Value& self) {
  auto* ref = dynamic_cast<DisplayObjectRef*>(self.as_object());
  display::DisplayObject* o = ref ? ref->object() : nullptr;
  return o && o->kind() == display::ObjectKind::Video ? static_cast<display::VideoObject*>(o) : nullptr;
}

Value attach_video(Machine&, Value self, const Value* args, int argc) {
  display::VideoObject* video = video_of(self);
  if (!video) return Value();
  NetStreamObject* s = stream_of(arg(args, argc, 0));
  video->attach_stream(s ? s->stream : nullptr);
  return Value();
}

Value clear(Machine&, Value self, const Value*, int) {
  if (display::VideoObject* video = video_of(self)) video->clear();
  return Value();
}

}  // namespace

void install_net_stream(Machine& m, Avm1Host&) {
  Object* cp = m.protos.net_connection;
  define_class(m, m.global, "NetConnection", connection_construct, connection_construct, cp);
  m.define_native(cp, "connect", connect);

  Object* sp = m.protos.net_stream;
  define_class(m, m.global, "NetStream", stream_construct, stream_construct, sp);
  m.define_native(sp, "play", play);
  m.define_native(sp, "pause", pause);
  m.define_native(sp, "seek", seek);
  m.define_native(sp, "close", close);
  m.define_native(sp, "setBufferTime", set_buffer_time);
  m.define_native(sp, "\x01pump", pump);

  Object* vp = m.protos.video;
  define_class(m, m.global, "Video", nullptr, nullptr, vp);
  m.define_native(vp, "attachVideo", attach_video);
  m.define_native(vp, "clear", clear);
}

}  // namespace brelvin::avm1
