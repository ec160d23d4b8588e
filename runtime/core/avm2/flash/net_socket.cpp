// flash.net's socket classes and ObjectEncoding. The runtime opens no
// sockets: Socket and XMLSocket construct, and every connection is refused
// the way a sandboxed movie sees it, with a securityError event after the
// call returns; reading or writing an unconnected socket throws.
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

// Timer callback: args are the socket and the event's text.
Value send_security_error(Machine& m, Value, const Value* a, uint32_t n) {
  EventObj* e = new_event(m, "flash.events.SecurityErrorEvent", m.intern("securityError"), false);
  m.set_public(Value::object(e), "text", arg(a, n, 1));
  dispatch_event(m, arg(a, n, 0), e);
  return Value();
}

Value refuse_connection(Machine& m, Value self, Value host, Value port) {
  std::string text = error_message(ErrorCode::SocketRefused, {"this movie", m.to_utf8(host), m.to_utf8(port)});
  m.add_timer(0, false, Value::object(m.native_function(send_security_error, "securityError")),
              {self, Value::string(m.str(text))});
  return Value();
}

Value socket_connect(Machine& m, Value self, const Value* a, uint32_t n) {
  return refuse_connection(m, self, arg(a, n, 0), Value::integer(m.to_int32(arg(a, n, 1))));
}

// new Socket(host, port) and new XMLSocket(host, port) connect at once when
// given a host.
Value socket_init(Machine& m, Value self, const Value* a, uint32_t n) {
  Value host = arg(a, n, 0);
  if (host.is_nullish()) return Value();
  return socket_connect(m, self, a, n);
}

Value not_connected(Machine&, Value, const Value*, uint32_t) { return Value::boolean(false); }
Value nothing_available(Machine&, Value, const Value*, uint32_t) { return Value::integer(0); }

Value invalid_socket(Machine& m, Value, const Value*, uint32_t) { return m.throw_error(ErrorCode::InvalidSocket); }

// An unconnected XMLSocket has nothing to close.
Value nothing_to_close(Machine&, Value, const Value*, uint32_t) { return Value(); }

void declare_invalid(Machine& m, Class* c, std::initializer_list<const char*> names) {
  for (const char* name : names) m.method(c, name, invalid_socket);
}

}  // namespace

void install_net_socket(Machine& m) {
  Class* encoding = m.define_class("flash.net", "ObjectEncoding", m.builtin(Builtin::Object));
  m.static_const(encoding, "AMF0", Value::uinteger(0));
  m.static_const(encoding, "AMF3", Value::uinteger(3));
  m.static_const(encoding, "DEFAULT", Value::uinteger(3));

  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  Class* socket = m.define_class("flash.net", "Socket", dispatcher);
  socket->native_init = socket_init;
  m.instance_slot(socket, "endian", Value::string(m.intern("bigEndian")), kTypeString);
  m.instance_slot(socket, "objectEncoding", Value::uinteger(3), kTypeUint);
  m.instance_slot(socket, "timeout", Value::uinteger(20000), kTypeUint);
  declare_invalid(m, socket, {"close", "flush", "readBoolean", "readByte", "readBytes", "readDouble", "readFloat",
                              "readInt", "readMultiByte", "readObject", "readShort", "readUTF", "readUTFBytes",
                              "readUnsignedByte", "readUnsignedInt", "readUnsignedShort", "writeBoolean", "writeByte",
                              "writeBytes", "writeDouble", "writeFloat", "writeInt", "writeMultiByte", "writeObject",
                              "writeShort", "writeUTF", "writeUTFBytes", "writeUnsignedInt"});
  declare_members(m, socket, {
      Member::method("connect", socket_connect),
      Member::getter("connected", not_connected),
      Member::getter("bytesAvailable", nothing_available),
      Member::getter("bytesPending", nothing_available),
  });

  Class* xml_socket = m.define_class("flash.net", "XMLSocket", dispatcher);
  xml_socket->native_init = socket_init;
  m.instance_slot(xml_socket, "timeout", Value::uinteger(20000), kTypeUint);
  declare_invalid(m, xml_socket, {"send"});
  declare_members(m, xml_socket, {
      Member::method("connect", socket_connect),
      Member::method("close", nothing_to_close),
      Member::getter("connected", not_connected),
  });
}

}  // namespace brelvin::avm2
