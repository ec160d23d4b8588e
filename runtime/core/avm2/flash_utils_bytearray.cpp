// flash.utils.ByteArray: a growable byte buffer with a read position,
// either byte order, UTF strings and AMF3 objects.
#include <algorithm>
#include <cstring>

#include "amf3.h"
#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Script byte arrays are a buffer plus one position that reads and writes share: a transfer begins
// at the position and moves it on, writes grow the buffer, and number or string reads past the end
// raise an error. The little flag decides whether numbers and string length prefixes are reversed
// on their way between memory and buffer. Indexing reaches single bytes and leaves the position
// alone. The functions after the natives give other native code the same buffer and position, and
// yield null or nothing for values of another type.
struct ByteArrayObj : Object {
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
  bool little = false;
  bool get_special(Machine&, const Name& n, Value& out) override {
    // Returning false leaves names that are not indices to the ordinary property lookup.
    if (!n.is_index) return false;
    // An index past the end reads as undefined and raises nothing.
    out = n.index < bytes.size() ? Value::integer(bytes[n.index]) : Value();
    return true;
  }
  bool set_special(Machine& m, const Name& n, Value v) override {
    if (!n.is_index) return false;
    if (n.index >= bytes.size()) {
      // Indices above 268435456 are ignored silently, which keeps a stray index from allocating a
      // huge buffer.
      if (n.index > (1u << 28)) return true;
      // The gap is filled with zeros: writing index 5 of a 2 byte array makes it 6 bytes long,
      // with 2 to 4 zero.
      bytes.resize(n.index + 1);
    }
    // Only the low 8 bits are kept, so 257 stores 1 and -1 stores 255.
    bytes[n.index] = static_cast<uint8_t>(m.to_int32(v));
    return true;
  }
};

// A subclass bound to embedded data (DefineBinaryData) starts with its
// bytes, whatever its constructor does.
Object* alloc_bytearray(Machine& m, Class* cls) {
  ByteArrayObj* b = m.alloc<ByteArrayObj>();
  b->otype = OType::ByteArray;
  // The hook is optional; without it every array starts empty.
  if (!m.embedded_bytes) return b;
  // Walks from the class being created up towards ByteArray and stops before it, so the nearest
  // class with data wins and a subclass of an embedded class inherits its bytes.
  for (Class* k = cls; k && k != m.builtin(Builtin::ByteArray); k = k->base) {
    ByteSpan data = m.embedded_bytes(k);
    if (data.size) {
      b->bytes.assign(data.data, data.data + data.size);
      break;
    }
  }
  return b;
}

// Casts without looking at the type, so the value must already be known to be a ByteArray;
// bytes_arg tests arguments before it calls this.
ByteArrayObj* self_bytes(Value self) { return static_cast<ByteArrayObj*>(self.o); }

// Overwrites from the position on and grows the buffer only when the range passes its end; a
// position already beyond the end leaves zeros in between. With swap the bytes go out in reverse,
// so 0x0102, held in memory as 02 01, is written as 01 02.
void write_bytes(ByteArrayObj* b, const uint8_t* p, size_t n, bool swap) {
  if (b->position + n > b->bytes.size()) b->bytes.resize(b->position + n);
  for (size_t i = 0; i < n; ++i) b->bytes[b->position + i] = swap ? p[n - 1 - i] : p[i];
  b->position += static_cast<uint32_t>(n);
}

bool read_bytes(Machine& m, ByteArrayObj* b, uint8_t* p, size_t n, bool swap) {
  // Tested before copying, so a short read leaves both the position and the output as they were.
  // The false result tells the caller to return with the error pending.
  if (b->position + n > b->bytes.size()) {
    m.throw_error(ErrorCode::EndOfFile);
    return false;
  }
  for (size_t i = 0; i < n; ++i) p[i] = swap ? b->bytes[b->position + n - 1 - i] : b->bytes[b->position + i];
  b->position += static_cast<uint32_t>(n);
  return true;
}

// Values are stored in the machine's byte order (little-endian on every
// target), so big-endian streams swap.
enum NumKind { kByte, kShort, kInt, kUInt, kFloat, kDouble, kBool, kUByte, kUShort };
// Indexed by NumKind, so the two must keep the same order.
const size_t kSizes[] = {1, 2, 4, 4, 4, 8, 1, 1, 2};

Value ba_write(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  int kind = m.current_native()->native_data;
  Value v = arg(a, n, 0);
  // Eight bytes hold the largest kind, a double.
  uint8_t buf[8];
  switch (kind) {
    case kFloat: { float f = static_cast<float>(m.to_number(v)); std::memcpy(buf, &f, 4); break; }
    case kDouble: { double d = m.to_number(v); std::memcpy(buf, &d, 8); break; }
    case kBool: buf[0] = m.to_boolean(v) ? 1 : 0; break;
    // Low bytes come first in memory, so the shorter kinds simply take the first bytes of the
    // 32-bit value: writeShort of 0x12345678 takes 78 56 and writes 56 78 in big-endian order.
    default: { uint32_t u = m.to_uint32(v); std::memcpy(buf, &u, 4); break; }
  }
  write_bytes(b, buf, kSizes[kind], !b->little && kSizes[kind] > 1);
  return Value();
}

Value ba_read(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  int kind = m.current_native()->native_data;
  uint8_t buf[8] = {};
  // The error is already raised at this point; the returned undefined only ends the native.
  if (!read_bytes(m, b, buf, kSizes[kind], !b->little && kSizes[kind] > 1)) return Value();
  switch (kind) {
    // Signed and unsigned kinds share their bytes and differ in this conversion: 0xFF reads as -1
    // here and as 255 through readUnsignedByte.
    case kByte: return Value::integer(static_cast<int8_t>(buf[0]));
    case kUByte: return Value::integer(buf[0]);
    case kBool: return Value::boolean(buf[0] != 0);
    case kShort: { int16_t s; std::memcpy(&s, buf, 2); return Value::integer(s); }
    case kUShort: { uint16_t s; std::memcpy(&s, buf, 2); return Value::integer(s); }
    case kInt: { int32_t s; std::memcpy(&s, buf, 4); return Value::integer(s); }
    // Kept unsigned so that values above 2147483647 do not turn negative.
    case kUInt: { uint32_t s; std::memcpy(&s, buf, 4); return Value::uinteger(s); }
    case kFloat: { float f; std::memcpy(&f, buf, 4); return Value::number(f); }
    default: { double d; std::memcpy(&d, buf, 8); return Value::number(d); }
  }
}

// UTF-8 bytes, after a 16-bit length for the UTF forms.
enum class Length { None, Prefixed };

Value write_utf(Machine& m, Value self, Value text, Length length) {
  std::string s = m.to_utf8(text);
  ByteArrayObj* b = self_bytes(self);
  if (length == Length::Prefixed) {
    // The prefix is 16 bits wide and counts UTF-8 bytes, not characters, so "é" counts 2. Testing
    // before the first write leaves the array unchanged on failure.
    if (s.size() > 65535) return m.throw_error(ErrorCode::IndexOutOfBounds);
    uint16_t len = static_cast<uint16_t>(s.size());
    write_bytes(b, reinterpret_cast<uint8_t*>(&len), 2, !b->little);
  }
  // UTF-8 has no byte order, so only the prefix follows the endian setting.
  write_bytes(b, reinterpret_cast<const uint8_t*>(s.data()), s.size(), false);
  return Value();
}
Value ba_write_utf_bytes(Machine& m, Value self, const Value* a, uint32_t n) { return write_utf(m, self, arg(a, n, 0), Length::None); }
Value ba_write_utf(Machine& m, Value self, const Value* a, uint32_t n) { return write_utf(m, self, arg(a, n, 0), Length::Prefixed); }

Value read_utf(Machine& m, ByteArrayObj* b, uint32_t len) {
  // Widened to 64 bits so that a large length cannot wrap the sum around and pass the test.
  if (b->position + static_cast<uint64_t>(len) > b->bytes.size())
    return m.throw_error(ErrorCode::EndOfFile);
  std::string s(b->bytes.begin() + b->position, b->bytes.begin() + b->position + len);
  // Moves by the full length, even when the text is cut short below.
  b->position += len;
  // The text ends at its first zero byte: 41 00 42 with length 3 gives "A", and the position still
  // moves by 3.
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return Value::string(m.str(std::string_view(s)));
}
Value ba_read_utf_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  return read_utf(m, self_bytes(self), m.to_uint32(arg(a, n, 0)));
}
Value ba_read_utf(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  uint16_t len = 0;
  // Reading the prefix moves the position by 2, and it stays there if the text that follows turns
  // out too short.
  if (!read_bytes(m, b, reinterpret_cast<uint8_t*>(&len), 2, !b->little)) return Value();
  return read_utf(m, b, len);
}

Value ba_write_multibyte(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  std::u16string cs = m.to_string(arg(a, n, 1))->text();
  ByteArrayObj* b = self_bytes(self);
  // These names select UTF-16 with the low byte first, whatever the endian setting; other names
  // fall through to UTF-8.
  if (cs == u"unicode" || cs == u"utf-16" || cs == u"utf-16le") {
    for (char16_t c : s) { uint8_t p[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}; write_bytes(b, p, 2, false); }
  } else {
    std::string u = utf16_to_utf8(s);
    write_bytes(b, reinterpret_cast<const uint8_t*>(u.data()), u.size(), false);
  }
  return Value();
}

Value ba_read_multibyte(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  uint32_t len = m.to_uint32(arg(a, n, 0));
  std::u16string cs = m.to_string(arg(a, n, 1))->text();
  if (b->position + static_cast<uint64_t>(len) > b->bytes.size())
    return m.throw_error(ErrorCode::EndOfFile);
  std::u16string out;
  if (cs == u"unicode" || cs == u"utf-16" || cs == u"utf-16le") {
    // Takes whole pairs only: a length of 5 gives two characters, and the position still moves
    // past the odd byte.
    for (uint32_t i = 0; i + 1 < len; i += 2)
      out.push_back(static_cast<char16_t>(b->bytes[b->position + i] | b->bytes[b->position + i + 1] << 8));
  } else {
    out = utf8_to_utf16(std::string(b->bytes.begin() + b->position, b->bytes.begin() + b->position + len));
  }
  b->position += len;
  return Value::string(m.str(std::move(out)));
}

ByteArrayObj* bytes_arg(Value v) {
  return v.is_object() && v.o->otype == OType::ByteArray ? self_bytes(v) : nullptr;
}

// writeBytes(from, offset, length): length 0 or past the end means the rest.
Value ba_write_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* source = bytes_arg(arg(a, n, 0));
  if (!source) return m.throw_error(ErrorCode::NullParameter, {"bytes"});
  std::vector<uint8_t> from = source->bytes;  // the source may be this array
  uint32_t off = n > 1 ? m.to_uint32(a[1]) : 0;
  uint32_t len = n > 2 ? m.to_uint32(a[2]) : 0;
  if (off > from.size()) off = static_cast<uint32_t>(from.size());
  if (len == 0 || off + len > from.size()) len = static_cast<uint32_t>(from.size()) - off;
  write_bytes(self_bytes(self), from.data() + off, len, false);
  return Value();
}

// readBytes(into, offset, length): length 0 means all that is left.
Value ba_read_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  ByteArrayObj* dst = bytes_arg(arg(a, n, 0));
  if (!dst) return m.throw_error(ErrorCode::NullParameter, {"bytes"});
  // Scripts may set the position beyond the end, and the minimum keeps the subtraction from
  // wrapping in that case.
  uint32_t avail = static_cast<uint32_t>(b->bytes.size() - std::min<size_t>(b->position, b->bytes.size()));
  uint32_t want = n > 2 && m.to_uint32(a[2]) ? m.to_uint32(a[2]) : avail;
  // Raised before the destination is resized, so a failed read changes neither array.
  if (want > avail) return m.throw_error(ErrorCode::EndOfFile);
  uint32_t doff = n > 1 ? m.to_uint32(a[1]) : 0;
  if (dst->bytes.size() < doff + want) dst->bytes.resize(doff + want);
  std::memcpy(dst->bytes.data() + doff, b->bytes.data() + b->position, want);
  b->position += want;
  return Value();
}

// Only AMF3 is spoken; asking for the older encoding is refused rather than
// writing bytes a reader would misread.
constexpr uint32_t kAmf3 = 3;

Value ba_write_object(Machine& m, Value self, const Value* a, uint32_t n) {
  // Encoding goes to a separate buffer, so a value that fails partway leaves the array and its
  // position untouched.
  std::vector<uint8_t> encoded;
  amf3_write(m, arg(a, n, 0), encoded);
  if (m.thrown()) return Value();
  ByteArrayObj* b = self_bytes(self);
  write_bytes(b, encoded.data(), encoded.size(), false);
  return Value();
}
Value ba_read_object(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  // The decoder moves a copy of the position, which is stored back only on success, so a failed
  // read can be tried again from the same place.
  uint32_t pos = b->position;
  Value v = amf3_read(m, b->bytes, pos);
  if (!m.thrown()) b->position = pos;
  return v;
}
Value ba_object_encoding(Machine&, Value, const Value*, uint32_t) { return Value::uinteger(kAmf3); }
Value ba_set_object_encoding(Machine& m, Value, const Value* a, uint32_t n) {
  // Setting 3 is accepted and changes nothing, as it is the value the getter always returns.
  if (m.to_uint32(arg(a, n, 0)) != kAmf3)
    return m.throw_error(ErrorCode::ParameterNotAccepted, {"objectEncoding"});
  return Value();
}

Value ba_length(Machine&, Value self, const Value*, uint32_t) { return Value::uinteger(static_cast<uint32_t>(self_bytes(self)->bytes.size())); }
Value ba_set_length(Machine& m, Value self, const Value* a, uint32_t n) {
  uint32_t len = m.to_uint32(arg(a, n, 0));
  ByteArrayObj* b = self_bytes(self);
  // The limit is 268435456 bytes, tested before the machine is asked for memory.
  if (len > (1u << 28)) return m.throw_error(ErrorCode::OutOfMemory);
  // Only growth is charged to the machine. If it refuses, the length stays as it was.
  if (len > b->bytes.size() && !m.reserve(len - b->bytes.size())) return Value();
  b->bytes.resize(len);
  // Shrinking pulls the position back to the new end: at position 8, a length of 4 makes it 4.
  // Growing adds zeros and leaves it alone.
  if (b->position > len) b->position = len;
  return Value();
}
Value ba_position(Machine&, Value self, const Value*, uint32_t) { return Value::uinteger(self_bytes(self)->position); }
// Not limited to the length: from a position past the end, number reads raise an error, writes
// fill the gap with zeros, and bytesAvailable is 0.
Value ba_set_position(Machine& m, Value self, const Value* a, uint32_t n) { self_bytes(self)->position = m.to_uint32(arg(a, n, 0)); return Value(); }
Value ba_available(Machine&, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  return Value::uinteger(b->position < b->bytes.size() ? static_cast<uint32_t>(b->bytes.size() - b->position) : 0);
}
Value ba_endian(Machine& m, Value self, const Value*, uint32_t) { return Value::string(m.intern(self_bytes(self)->little ? "littleEndian" : "bigEndian")); }
Value ba_set_endian(Machine& m, Value self, const Value* a, uint32_t n) {
  // A string other than "littleEndian" selects big-endian, which is also the initial setting.
  self_bytes(self)->little = m.to_ustring(arg(a, n, 0)) == u"littleEndian";
  return Value();
}
Value ba_to_string(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  // Decodes the whole buffer as UTF-8, wherever the position stands, and does not move it.
  return Value::string(m.str(std::string_view(reinterpret_cast<const char*>(b->bytes.data()), b->bytes.size())));
}
Value ba_clear(Machine&, Value self, const Value*, uint32_t) {
  self_bytes(self)->bytes.clear();
  self_bytes(self)->position = 0;
  return Value();
}

}  // namespace

// The pointer leads into the object itself, so it is valid only while that object lives, and
// changes made through it do not adjust the position.
std::vector<uint8_t>* bytearray_bytes(Value v) {
  return v.is_object() && v.o->otype == OType::ByteArray ? &static_cast<ByteArrayObj*>(v.o)->bytes : nullptr;
}
// Meant for code that replaces the bytes and has to move the position itself: compress sets it to
// the new size and uncompress to 0.
uint32_t* bytearray_position(Value v) {
  return v.is_object() && v.o->otype == OType::ByteArray ? &static_cast<ByteArrayObj*>(v.o)->position : nullptr;
}

// Writes at the position and in the array's own byte order, so scripts read the values back with
// readFloat.
void bytearray_write_floats(Value v, const float* values, size_t count) {
  if (!bytearray_bytes(v)) return;
  ByteArrayObj* b = static_cast<ByteArrayObj*>(v.o);
  for (size_t i = 0; i < count; ++i) write_bytes(b, reinterpret_cast<const uint8_t*>(values + i), 4, !b->little);
}

// Decodes from the start of the buffer whatever the position is. One to three bytes left over at
// the end are ignored, so 10 bytes give two floats.
std::vector<float> bytearray_floats(Value v) {
  std::vector<float> out;
  if (!bytearray_bytes(v)) return out;
  ByteArrayObj* b = static_cast<ByteArrayObj*>(v.o);
  out.resize(b->bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t p[4];
    // Gathers the four bytes low byte first; a big-endian array is therefore read from byte 3 down
    // to 0.
    for (size_t k = 0; k < 4; ++k) p[k] = b->bytes[4 * i + (b->little ? k : 3 - k)];
    std::memcpy(&out[i], p, 4);
  }
  return out;
}

void install_byte_array(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* bytes = m.define_class("flash.utils", "ByteArray", object, alloc_bytearray);
  // alloc_bytearray compares against this registration to know where its walk up the classes ends.
  register_builtin(m, bytes, Builtin::ByteArray);
  bytes->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
  const char* writes[] = {"writeByte", "writeShort", "writeInt", "writeUnsignedInt", "writeFloat", "writeDouble", "writeBoolean"};
  // The loop index doubles as the NumKind, so the names have to follow that enumeration, from
  // kByte at 0 to kBool at 6.
  for (int i = 0; i < 7; ++i) m.method(bytes, writes[i], ba_write, i);
  const std::pair<const char*, int> reads[] = {{"readByte", kByte}, {"readShort", kShort}, {"readInt", kInt},
                                               {"readUnsignedInt", kUInt}, {"readFloat", kFloat}, {"readDouble", kDouble},
                                               {"readBoolean", kBool}, {"readUnsignedByte", kUByte}, {"readUnsignedShort", kUShort}};
  for (auto& [name, k] : reads) m.method(bytes, name, ba_read, k);
  m.method(bytes, "writeUTFBytes", ba_write_utf_bytes);
  m.method(bytes, "writeUTF", ba_write_utf);
  m.method(bytes, "readUTFBytes", ba_read_utf_bytes);
  m.method(bytes, "readUTF", ba_read_utf);
  m.method(bytes, "writeMultiByte", ba_write_multibyte);
  m.method(bytes, "readMultiByte", ba_read_multibyte);
  m.method(bytes, "writeBytes", ba_write_bytes);
  m.method(bytes, "readBytes", ba_read_bytes);
  m.method(bytes, "toString", ba_to_string);
  m.method(bytes, "clear", ba_clear);
  m.accessor(bytes, "length", ba_length, ba_set_length);
  m.accessor(bytes, "position", ba_position, ba_set_position);
  m.accessor(bytes, "bytesAvailable", ba_available, nullptr);
  m.accessor(bytes, "endian", ba_endian, ba_set_endian);
  m.method(bytes, "writeObject", ba_write_object);
  m.method(bytes, "readObject", ba_read_object);
  m.accessor(bytes, "objectEncoding", ba_object_encoding, ba_set_object_encoding);
  // The static property can share the natives of the instance one because they never look at the
  // receiver.
  m.static_accessor(bytes, "defaultObjectEncoding", ba_object_encoding, ba_set_object_encoding);
  Class* endian = m.define_class("flash.utils", "Endian", object);
  m.static_const(endian, "BIG_ENDIAN", Value::string(m.intern("bigEndian")));
  m.static_const(endian, "LITTLE_ENDIAN", Value::string(m.intern("littleEndian")));
}

}  // namespace brelvin::avm2
