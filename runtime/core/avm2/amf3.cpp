// AMF3, the object encoding behind ByteArray.writeObject and readObject.
// Strings, objects and traits are sent once and then named by their index in
// a per-message reference table; both sides build the tables in the same order.
#include "amf3.h"

#include <cmath>
#include <cstring>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// The byte that opens a value and tells the reader what follows. Writer sends XML as kXml and does
// not emit kXmlDoc, which Reader accepts all the same.
enum Marker : uint8_t {
  kUndefined = 0x00, kNull = 0x01, kFalse = 0x02, kTrue = 0x03, kInteger = 0x04, kDouble = 0x05, kString = 0x06,
  kXmlDoc = 0x07, kDate = 0x08, kArray = 0x09, kObject = 0x0A, kXml = 0x0B, kByteArray = 0x0C,
  kVectorInt = 0x0D, kVectorUint = 0x0E, kVectorDouble = 0x0F, kVectorObject = 0x10,
};

// The range of a signed 29-bit integer, -268435456 to 268435455. Numbers outside it are sent as
// doubles.
constexpr int32_t kIntMin = -(1 << 28);
constexpr int32_t kIntMax = (1 << 28) - 1;

// Values nested deeper than this are refused both ways: writing them is a
// stack overflow error, reading them a range error.
constexpr int kMaxNesting = 256;

// The shape of an object as Reader remembers it: the sealed member names, in the order their
// values arrive, and whether a list of named properties follows them.
struct Traits3 {
  std::string class_name;
  std::vector<Str*> members;
  bool dynamic = true;
};

// Writes one message by appending to out. An entry's position in a table is its index in the
// message, so the tables only grow.
struct Writer {
  Machine& m;
  std::vector<uint8_t>& out;
  std::vector<std::string> strings;
  std::vector<Object*> objects;
  std::vector<std::string> traits;  // a key per sent traits block
  int depth = 0;

  // Seven bits a byte, high bits first, with the top bit saying that more follow; a fourth byte
  // carries eight bits, which makes 29. 300 becomes 0x82 0x2C. The mask lets negative integers
  // through as 29-bit two's complement: -1 becomes four 0xFF bytes.
  void u29(uint32_t v) {
    v &= 0x1FFFFFFF;
    if (v < 0x80) {
      out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x4000) {
      out.push_back(static_cast<uint8_t>(0x80 | (v >> 7)));
      out.push_back(static_cast<uint8_t>(v & 0x7F));
    } else if (v < 0x200000) {
      out.push_back(static_cast<uint8_t>(0x80 | (v >> 14)));
      out.push_back(static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F)));
      out.push_back(static_cast<uint8_t>(v & 0x7F));
    } else {
      out.push_back(static_cast<uint8_t>(0x80 | (v >> 22)));
      out.push_back(static_cast<uint8_t>(0x80 | ((v >> 15) & 0x7F)));
      out.push_back(static_cast<uint8_t>(0x80 | ((v >> 8) & 0x7F)));
      out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
  }
  // High byte first, taken from the bit pattern by shifts, so the result does not depend on the
  // machine's byte order.
  void f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(bits >> (i * 8)));
  }
  // The empty string is never put in the table.
  void str(const std::string& s) {
    // The low bit of the header tells the two forms apart: clear for a table index, set for a
    // length with the bytes after it. "ab" is first sent as 0x05 and two bytes; if it was entry 0,
    // it is sent again as just 0x00.
    if (!s.empty()) {
      for (size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == s) return u29(static_cast<uint32_t>(i << 1));
      strings.push_back(s);
    }
    u29(static_cast<uint32_t>(s.size() << 1 | 1));
    out.insert(out.end(), s.begin(), s.end());
  }
  // Writes an index if the object was sent before, otherwise enters it and leaves the content to
  // the caller. Entering it before its content is written is what lets an object that contains
  // itself end in a reference and not in endless recursion.
  bool reference(Object* o) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == o) { u29(static_cast<uint32_t>(i << 1)); return true; }
    objects.push_back(o);
    return false;
  }

  // The way in for nested values too. Once an error is pending it writes nothing, so loops over
  // items run out quickly. Depth is 0 for the outermost value, so 256 levels pass and the next is
  // refused.
  void value(Value v) {
    if (m.thrown()) return;
    if (depth >= kMaxNesting) {
      m.throw_error(ErrorCode::StackOverflow);
      return;
    }
    ++depth;
    write(v);
    --depth;
  }

  void write(Value v) {
    switch (v.kind) {
      case Kind::Undefined: out.push_back(kUndefined); return;
      case Kind::Null: out.push_back(kNull); return;
      case Kind::Boolean: out.push_back(v.b ? kTrue : kFalse); return;
      case Kind::Int: case Kind::Number: {
        double d = v.as_double();
        // NaN fails the comparisons and goes out as a double. So does negative zero, whose sign an
        // integer would lose.
        if (d >= kIntMin && d <= kIntMax && d == std::floor(d) && !(d == 0 && std::signbit(d))) {
          out.push_back(kInteger);
          u29(static_cast<uint32_t>(static_cast<int32_t>(d)));
        } else {
          out.push_back(kDouble);
          f64(d);
        }
        return;
      }
      // Script strings are UTF-16 and the message is UTF-8, so the length sent counts bytes and
      // not characters.
      case Kind::String: out.push_back(kString); str(utf16_to_utf8(v.s->text())); return;
      case Kind::Object: break;
    }
    Object* o = v.o;
    if (o->otype == OType::Xml || o->otype == OType::XmlList) {
      out.push_back(kXml);
      if (reference(o)) return;
      Value f = m.get_public(v, "toXMLString");
      std::string s = m.thrown() ? std::string() : m.to_utf8(m.call(f, v, nullptr, 0));
      // The XML text is written in place and not through str(), so it takes no slot in the string
      // table. Reader takes it with raw() to match.
      u29(static_cast<uint32_t>(s.size() << 1 | 1));
      out.insert(out.end(), s.begin(), s.end());
      return;
    }
    if (o->otype == OType::Date) {
      out.push_back(kDate);
      if (reference(o)) return;
      // An inline header with no length: a date is always the eight bytes that follow.
      u29(1);
      f64(m.to_number(m.call(m.get_public(v, "getTime"), v, nullptr, 0)));
      return;
    }
    if (o->otype == OType::ByteArray) {
      out.push_back(kByteArray);
      if (reference(o)) return;
      std::vector<uint8_t>& b = *bytearray_bytes(v);
      u29(static_cast<uint32_t>(b.size() << 1 | 1));
      std::vector<uint8_t> copy = b;  // out may be this very array
      out.insert(out.end(), copy.begin(), copy.end());
      return;
    }
    if (o->otype == OType::Vector) return vector(v);
    if (o->otype == OType::Array) {
      out.push_back(kArray);
      if (reference(o)) return;
      // Copied because writing an item can call into the machine. The count sent next then matches
      // the items sent, even if the array changes meanwhile.
      std::vector<Value> items = static_cast<Array*>(o)->items;
      u29(static_cast<uint32_t>(items.size() << 1 | 1));
      for (auto& e : o->dyn.entries)
        if (e.key && e.enumerable) {
          str(utf16_to_utf8(e.key->text()));
          value(e.value);
        }
      // The empty string closes the named properties; the dense items follow without names.
      str("");
      for (Value item : items) value(item);
      return;
    }
    object(v);
  }

  // Four bytes, high byte first, for vector elements. Unlike u29 it keeps all 32 bits.
  void u32(uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (i * 8)));
  }
  // Typed vectors keep their element type; fixed vectors are sent as not fixed.
  void vector(Value v) {
    // Without an element type none of the numeric markers fits, so the vector goes out as
    // kVectorObject with an empty type name.
    Class* element = v.o->cls ? v.o->cls->element : nullptr;
    uint8_t marker = element == m.builtin(Builtin::Int) ? kVectorInt : element == m.builtin(Builtin::Uint) ? kVectorUint
                     : element == m.builtin(Builtin::Number) ? kVectorDouble : kVectorObject;
    out.push_back(marker);
    if (reference(v.o)) return;
    std::vector<Value> items = static_cast<Array*>(v.o)->items;
    u29(static_cast<uint32_t>(items.size() << 1 | 1));
    out.push_back(0);
    if (marker == kVectorObject) str(element ? utf16_to_utf8(m.qualified_class_name(Value::object(element))->text()) : "");
    // Numeric elements are bare four- or eight-byte values, since the vector's marker already
    // gives their type. Other elements are full values with markers of their own.
    for (Value item : items) {
      if (marker == kVectorInt) u32(static_cast<uint32_t>(m.to_int32(item)));
      else if (marker == kVectorUint) u32(m.to_uint32(item));
      else if (marker == kVectorDouble) f64(m.to_number(item));
      else value(item);
    }
  }

  void object(Value v) {
    Object* o = v.o;
    out.push_back(kObject);
    if (reference(o)) return;
    // Script class instances send their public variables as sealed members;
    // the class name stays empty, so the far side reads an anonymous object.
    std::vector<Str*> sealed;
    if (o->cls && o->cls->builtin == 0 && o->traits)
      for (auto& [name, list] : o->traits->names)
        for (const Binding& b : list)
          if (b.ns == m.public_ns() && (b.kind == BindKind::Slot || b.kind == BindKind::Const)) sealed.push_back(name);
    bool dynamic = !o->sealed;
    // The key spells out the shape, so two objects share a traits block when they agree on being
    // dynamic and on the member names in order. A dynamic object with sealed x and y gives
    // "d:x\ny\n".
    std::string key = dynamic ? "d:" : "s:";
    for (Str* s : sealed) key += utf16_to_utf8(s->text()) + "\n";
    size_t t = 0;
    while (t < traits.size() && traits[t] != key) ++t;
    if (t < traits.size()) {
      // Bit 0 set means an inline object, bit 1 clear means known traits, and the index sits above
      // them: block 1 is sent as 5.
      u29(static_cast<uint32_t>(t << 2 | 1));
    } else {
      traits.push_back(key);
      // Bits 0 and 1 announce a new block, bit 3 marks it dynamic, and the member count starts at
      // bit 4. Two sealed members on a dynamic object give 0x2B.
      u29(static_cast<uint32_t>(sealed.size() << 4 | (dynamic ? 8 : 0) | 3));
      str("");
      for (Str* s : sealed) str(utf16_to_utf8(s->text()));
    }
    // Values carry no names here, so they must go in the same order as the names in the traits
    // block.
    for (Str* s : sealed) value(m.get_property(v, m.public_name(s)));
    if (!dynamic) return;
    // Collected first, because writing a value can call into the machine, which may change the
    // table being walked.
    std::vector<std::pair<Str*, Value>> props;
    for (auto& e : o->dyn.entries)
      if (e.key && e.enumerable) props.emplace_back(e.key, e.value);
    for (auto& [k, pv] : props) {
      if (k->text().empty()) continue;  // the empty name ends the list
      str(utf16_to_utf8(k->text()));
      value(pv);
    }
    str("");
  }
};

// Reads one message, moving the caller's pos forward as it goes. A method that returns false has
// already thrown on the machine, so callers just pass the false on.
struct Reader {
  Machine& m;
  const std::vector<uint8_t>& in;
  uint32_t& pos;
  std::vector<Str*> strings;
  std::vector<Value> objects;
  std::vector<Traits3> traits;
  int depth = 0;

  bool eof() {
    m.throw_error(ErrorCode::EndOfFile);
    return false;
  }
  bool byte(uint8_t& b) {
    if (pos >= in.size()) return eof();
    b = in[pos++];
    return true;
  }
  // The reverse of Writer's u29: 0x82 0x2C gives 2 << 7 | 0x2C, which is 300. The fourth byte
  // gives all eight of its bits, so its top bit is data and not a sign that more follow.
  bool u29(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!byte(b)) return false;
      if (i == 3) { v = (v << 8) | b; return true; }
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return true;
  }
  // The subtraction needs pos to be no greater than the size. That holds because a value starts
  // with byte(), which refuses a position at or past the end, and later reads move only over bytes
  // they have checked.
  bool f64(double& d) {
    if (in.size() - pos < 8) return eof();
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | in[pos++];
    std::memcpy(&d, &bits, 8);
    return true;
  }
  bool bad() {
    m.throw_error(ErrorCode::IndexOutOfBounds);
    return false;
  }
  bool raw(uint32_t len, std::string& s) {
    if (in.size() - pos < len) return eof();
    s.assign(reinterpret_cast<const char*>(in.data() + pos), len);
    pos += len;
    return true;
  }
  bool str(Str*& s) {
    uint32_t h;
    if (!u29(h)) return false;
    if (!(h & 1)) {
      if ((h >> 1) >= strings.size()) return bad();
      s = strings[h >> 1];
      return true;
    }
    std::string bytes;
    if (!raw(h >> 1, bytes)) return false;
    s = m.str(std::string_view(bytes));
    // Skipping the empty string matters: Writer gives it no index either, and an extra entry here
    // would shift every later reference.
    if (!bytes.empty()) strings.push_back(s);
    return true;
  }
  // For the kinds that share the object table: true with `out` set when the
  // header was a reference, else the inline length or flags in `h`.
  bool header(uint32_t& h, Value& out, bool& ref) {
    if (!u29(h)) return false;
    ref = !(h & 1);
    if (ref) {
      // The index may name an object that is still being read, which is how a cycle comes back
      // together. A header of 4 means entry 2, while 5 is inline with the value 2.
      if ((h >> 1) >= objects.size()) return bad();
      out = objects[h >> 1];
    }
    return true;
  }

  bool value(Value& out) {
    // A refusal leaves depth raised, which does no harm because the error abandons the whole read.
    if (++depth > kMaxNesting) return bad();
    bool ok = read(out);
    --depth;
    return ok;
  }

  bool read(Value& out) {
    uint8_t marker;
    if (!byte(marker)) return false;
    uint32_t h;
    bool ref;
    switch (marker) {
      case kUndefined: out = Value(); return true;
      case kNull: out = Value::null(); return true;
      case kFalse: out = Value::boolean(false); return true;
      case kTrue: out = Value::boolean(true); return true;
      case kInteger: {
        if (!u29(h)) return false;
        // Shifting left by 3 puts bit 28 in the sign position, and the signed shift back copies it
        // down: 0x1FFFFFFF becomes -8, then -1.
        int32_t i = static_cast<int32_t>(h << 3) >> 3;  // sign-extend 29 bits
        out = Value::integer(i);
        return true;
      }
      case kDouble: {
        double d;
        if (!f64(d)) return false;
        out = Value::number(d);
        return true;
      }
      case kString: {
        Str* s;
        if (!str(s)) return false;
        out = Value::string(s);
        return true;
      }
      case kXml: case kXmlDoc: {
        if (!header(h, out, ref)) return false;
        if (ref) return true;
        std::string text;
        if (!raw(h >> 1, text)) return false;
        Value arg0 = Value::string(m.str(std::string_view(text)));
        Class* cls = marker == kXml ? m.builtin(Builtin::Xml) : m.find_class("flash.xml.XMLDocument");
        out = m.construct_from_host(cls, &arg0, 1);
        // The constructor can throw on the text, and then nothing is entered in the table.
        if (m.thrown()) return false;
        objects.push_back(out);
        return true;
      }
      case kDate: {
        if (!header(h, out, ref)) return false;
        if (ref) return true;
        double t;
        if (!f64(t)) return false;
        Value arg0 = Value::number(t);
        out = m.construct_from_host(m.builtin(Builtin::Date), &arg0, 1);
        objects.push_back(out);
        return true;
      }
      case kByteArray: {
        if (!header(h, out, ref)) return false;
        if (ref) return true;
        uint32_t len = h >> 1;
        if (in.size() - pos < len) return eof();
        out = m.construct_from_host(m.builtin(Builtin::ByteArray), nullptr, 0);
        bytearray_bytes(out)->assign(in.begin() + pos, in.begin() + pos + len);
        pos += len;
        objects.push_back(out);
        return true;
      }
      case kArray: {
        if (!header(h, out, ref)) return false;
        if (ref) return true;
        uint32_t dense = h >> 1;
        if (dense > in.size() - pos) return eof();  // each item takes a byte at least
        Array* arr = m.new_array();
        out = Value::object(arr);
        // Entered before its contents are read, so that items can refer back to the array and so
        // that it gets a lower index than the objects inside it, as in Writer.
        objects.push_back(out);
        // Pairs of name and value up to an empty name. The keys come through str(), so they use
        // and extend the same string table as string values.
        for (;;) {
          Str* key;
          if (!str(key)) return false;
          if (key->text().empty()) break;
          Value v;
          if (!value(v)) return false;
          m.set_property(out, m.public_name(m.intern(key->text())), v);
        }
        for (uint32_t i = 0; i < dense; ++i) {
          Value v;
          if (!value(v)) return false;
          arr->items.push_back(v);
        }
        return true;
      }
      case kObject: return object(out);
      case kVectorInt: case kVectorUint: case kVectorDouble: case kVectorObject: return vector(marker, out);
      default:
        m.throw_error(ErrorCode::UnreadableObject);
        return false;
    }
  }

  bool u32(uint32_t& v) {
    if (in.size() - pos < 4) return eof();
    v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | in[pos++];
    return true;
  }
  bool vector(uint8_t marker, Value& out) {
    uint32_t h;
    bool ref;
    if (!header(h, out, ref)) return false;
    if (ref) return true;
    uint32_t count = h >> 1;
    // Read to get past it; the vector is built the same way whatever it holds.
    uint8_t fixed;
    if (!byte(fixed)) return false;
    if (count > in.size() - pos) return eof();  // each item takes a byte at least
    Class* element = marker == kVectorInt ? m.builtin(Builtin::Int) : marker == kVectorUint ? m.builtin(Builtin::Uint)
                     : marker == kVectorDouble ? m.builtin(Builtin::Number) : nullptr;
    if (marker == kVectorObject) {
      Str* type;
      if (!str(type)) return false;
      std::string dotted = utf16_to_utf8(type->text());
      // Writer sends a qualified name with "::" before the class, while the lookup takes dots:
      // "flash.geom::Point" becomes "flash.geom.Point".
      if (size_t colons = dotted.find("::"); colons != std::string::npos) dotted.replace(colons, 2, ".");
      if (!dotted.empty() && dotted != "*") element = m.find_class(dotted);  // an unknown type reads as Vector.<*>
    }
    Class* cls = m.apply_type(m.builtin(Builtin::Vector), element);
    out = m.construct_from_host(cls, nullptr, 0);
    if (!out.is_object()) return bad();
    // Entered after the type name but before the items, so an item can refer to the vector that
    // holds it.
    objects.push_back(out);
    auto& items = static_cast<Array*>(out.o)->items;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t u;
      double d;
      Value v;
      if (marker == kVectorInt || marker == kVectorUint) {
        if (!u32(u)) return false;
        // The same four bytes either way: 0xFFFFFFFF is -1 in an int vector and 4294967295 in a
        // uint vector.
        v = marker == kVectorInt ? Value::integer(static_cast<int32_t>(u)) : Value::uinteger(u);
      } else if (marker == kVectorDouble) {
        if (!f64(d)) return false;
        v = Value::number(d);
      } else if (!value(v)) {
        return false;
      }
      items.push_back(v);
    }
    return true;
  }

  // Takes the header apart from the low bit up: inline object, inline traits, externalizable,
  // dynamic, then the member count. 0x2B is a new dynamic shape with two members, while 5 reuses
  // traits entry 1.
  bool object(Value& out) {
    uint32_t h;
    bool ref;
    if (!header(h, out, ref)) return false;
    if (ref) return true;
    Traits3 t;
    if (!(h & 2)) {
      if ((h >> 2) >= traits.size()) return bad();
      t = traits[h >> 2];
    } else {
      if (h & 4) {
        m.throw_error(ErrorCode::UnreadableObject);  // externalizable
        return false;
      }
      Str* name;
      if (!str(name)) return false;
      t.class_name = utf16_to_utf8(name->text());
      t.dynamic = h & 8;
      uint32_t count = h >> 4;
      // A member name takes at least one byte, so a count larger than what is left is refused
      // before the loop starts.
      if (count > in.size() - pos) return eof();
      for (uint32_t i = 0; i < count; ++i) {
        Str* s;
        if (!str(s)) return false;
        t.members.push_back(s);
      }
      // Entered before the member values are read, because those may be objects that refer to this
      // same shape.
      traits.push_back(t);
    }
    Object* o = m.new_object();
    out = Value::object(o);
    // Entered ahead of the members, so a member may point back at its owner.
    objects.push_back(out);
    for (Str* member : t.members) {
      Value v;
      if (!value(v)) return false;
      m.set_property(out, m.public_name(m.intern(member->text())), v);
    }
    // An object that is not dynamic ends with its last sealed member. No empty name follows, and
    // looking for one would eat into the next value.
    if (!t.dynamic) return true;
    for (;;) {
      Str* key;
      if (!str(key)) return false;
      if (key->text().empty()) return true;
      Value v;
      if (!value(v)) return false;
      m.set_property(out, m.public_name(m.intern(key->text())), v);
    }
  }
};

}  // namespace

// The tables start empty for each call, so indexes do not carry over from one message to the next.
// An error is left pending on the machine for the caller to see.
void amf3_write(Machine& m, Value v, std::vector<uint8_t>& out) {
  Writer w{m, out, {}, {}, {}, 0};
  w.value(v);
}

Value amf3_read(Machine& m, const std::vector<uint8_t>& in, uint32_t& pos) {
  Reader r{m, in, pos, {}, {}, {}};
  Value out;
  // Undefined is also a legal value to read, so a caller tells failure apart by the error pending
  // on the machine. pos stays where reading stopped.
  if (!r.value(out)) return Value();
  return out;
}

}  // namespace brelvin::avm2
