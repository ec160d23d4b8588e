/*
 * Reads AMF0 bytes into a tree of Value nodes and writes such trees back as bytes. Both directions
 * switch on the type and call themselves for nested values, passing a depth that starts at 0 and
 * may not exceed kMaxDepth. Reading errors are kept in the Reader, not in the returned Value, so
 * callers must check in.ok() before they use the result. Writing has no failure path and appends
 * to the caller's buffer.
 */
#include "media/amf0.h"

#include <cstring>

namespace brelvin::amf0 {
namespace {

// Metadata nests two or three levels; anything far deeper is damage or abuse.
constexpr int kMaxDepth = 32;

enum Marker : uint8_t {
  kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kMovieClip = 4, kNull = 5, kUndefined = 6,
  kReference = 7, kEcmaArray = 8, kObjectEnd = 9, kStrictArray = 10, kDate = 11, kLongString = 12,
};

// Declared ahead because objects and their members read each other in turn.
Value read_at_depth(Reader& in, int depth);

std::string read_utf8(Reader& in, size_t length) {
  ByteSpan bytes = in.bytes(length);
  return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

// Name/value pairs up to the empty name and the object-end marker.
void read_members(Reader& in, Value& out, int depth) {
  while (in.ok()) {
    std::string name = read_utf8(in, in.u16_be());
    // An empty name alone doesn't end the list, since a member may have one. The bytes 00 00 09
    // do: a zero length, then the end marker, which is no value type.
    if (name.empty() && in.remaining() > 0 && in.rest()[0] == kObjectEnd) {
      in.u8();
      return;
    }
    if (in.at_end()) {
      // Writers often drop the end marker after the last member.
      return;
    }
    Value v = read_at_depth(in, depth + 1);
    out.members.emplace_back(std::move(name), std::move(v));
  }
}

Value read_at_depth(Reader& in, int depth) {
  Value v;
  // Depth 32 is still read and 33 fails, which bounds the recursion on the call stack.
  if (depth > kMaxDepth) {
    in.fail("AMF0 values nested too deeply");
    return v;
  }
  switch (in.u8()) {
    case kNumber: v.type = Type::number; v.number = in.f64_be(); break;
    case kBoolean: v.type = Type::boolean; v.number = in.u8() ? 1 : 0; break;
    case kString: v.type = Type::string; v.text = read_utf8(in, in.u16_be()); break;
    case kLongString: v.type = Type::string; v.text = read_utf8(in, in.u32_be()); break;
    case kObject: v.type = Type::object; read_members(in, v, depth); break;
    case kEcmaArray:
      v.type = Type::array;
      // The members of an ECMA array go into members, not items, though its type is array like
      // that of a strict one.
      in.u32_be();  // a count hint; the end marker is what ends the members
      read_members(in, v, depth);
      break;
    case kStrictArray: {
      v.type = Type::array;
      uint32_t count = in.u32_be();
      // Each item takes at least one byte.
      if (count > in.remaining()) {
        in.fail("AMF0 array longer than its data");
        break;
      }
      for (uint32_t i = 0; i < count && in.ok(); ++i) v.items.push_back(read_at_depth(in, depth + 1));
      break;
    }
    case kDate:
      v.type = Type::date;
      v.number = in.f64_be();
      in.u16_be();  // time zone, unused by writers
      break;
    case kNull: v.type = Type::null; break;
    case kUndefined: v.type = Type::undefined; break;
    // The reference is not followed, but its index must be consumed to keep the reader at the
    // start of the next value.
    case kReference: in.u16_be(); v.type = Type::undefined; break;
    default: in.fail("unknown AMF0 value type"); break;
  }
  return v;
}

}  // namespace

// With duplicate names the first one wins. The pointer leads into members, so changing that vector
// can leave it dangling.
const Value* Value::member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

double Value::number_or(std::string_view name, double fallback) const {
  const Value* v = member(name);
  // The type must match as well: a boolean also keeps its 0 or 1 in number, yet gives the
  // fallback.
  return v && v->type == Type::number ? v->number : fallback;
}

Value read_value(Reader& in) { return read_at_depth(in, 0); }

namespace {

void put_u16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

// The short form has a 16-bit length, so callers must keep the text to 65535 bytes or choose the
// long form.
void put_text(std::vector<uint8_t>& out, const std::string& t, bool long_form) {
  if (long_form) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(t.size() >> s));
  } else {
    put_u16(out, t.size());
  }
  out.insert(out.end(), t.begin(), t.end());
}

void write_at_depth(const Value& v, std::vector<uint8_t>& out, int depth) {
  // A value that is too deep becomes undefined instead of being left out, because the name or item
  // count already written promises a value here.
  if (depth > kMaxDepth) {
    out.push_back(kUndefined);
    return;
  }
  switch (v.type) {
    case Type::number:
    case Type::date: {
      out.push_back(v.type == Type::date ? kDate : kNumber);
      uint64_t bits;
      // Shifting the copied bits puts the high byte first on any host: 1.0 is written as 3F F0 and
      // six zero bytes.
      std::memcpy(&bits, &v.number, 8);
      for (int s = 56; s >= 0; s -= 8) out.push_back(uint8_t(bits >> s));
      if (v.type == Type::date) put_u16(out, 0);
      break;
    }
    case Type::boolean: out.push_back(kBoolean); out.push_back(v.number != 0); break;
    case Type::string: {
      bool long_form = v.text.size() > 0xFFFF;
      out.push_back(long_form ? kLongString : kString);
      put_text(out, v.text, long_form);
      break;
    }
    case Type::object:
      out.push_back(kObject);
      for (const auto& [name, member] : v.members) {
        // Member names have no long form, so longer ones are cut to what the length field can
        // hold.
        put_text(out, name.substr(0, 0xFFFF), false);
        write_at_depth(member, out, depth + 1);
      }
      put_u16(out, 0);
      out.push_back(kObjectEnd);
      break;
    case Type::array:
      out.push_back(kStrictArray);
      for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v.items.size() >> s));
      for (const Value& item : v.items) write_at_depth(item, out, depth + 1);
      break;
    case Type::null: out.push_back(kNull); break;
    case Type::undefined: out.push_back(kUndefined); break;
  }
}

}  // namespace

void write_value(const Value& v, std::vector<uint8_t>& out) { write_at_depth(v, out, 0); }

}  // namespace brelvin::amf0
