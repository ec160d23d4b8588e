// The values a script handles. Strings and objects are heap cells; numbers are
// doubles. Conversions that may run script (valueOf, toString) live on the
// Machine; the ones here depend only on the value and the SWF version.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "avm1/heap.h"
#include "base/numeric.h"

namespace brelvin::avm1 {

class Object;

// An immutable string. Text is UTF-8 for SWF 6 and later; older movies hold
// bytes in the author's code page, which the multibyte actions treat as
// characters the same way.
class Str final : public Cell {
 public:
  explicit Str(std::string text) : text_(std::move(text)) {}
  Str(std::string text, size_t length) : text_(std::move(text)), length_(length) {}
  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }
  // Characters, counted once: scripts ask a growing string's length in loops.
  size_t length() const;
  // What a lookup by this name needs, worked out once: the strings of a
  // block's constant pool name the same variables on every pass.
  uint32_t name_hash() const {
    if (!(info_ & kKnown)) learn_name();
    return hash_;
  }
  bool has_path_syntax() const {
    if (!(info_ & kKnown)) learn_name();
    return info_ & kPath;
  }

 private:
  enum : uint8_t { kKnown = 1, kPath = 2 };
  void learn_name() const;

  std::string text_;
  mutable size_t length_ = size_t(-1);
  mutable uint32_t hash_ = 0;
  mutable uint8_t info_ = 0;
};

// Hash of a property name with ASCII letters folded to lower case: names
// that match under either version's rule hash the same.
uint32_t name_hash(std::string_view name);
// Whether a variable name is a target path ("/a/b:x", "a.b").
bool has_path_syntax(std::string_view name);

// A property name as lookups take it: its text and hash, and the string
// itself when there is one (which a new property then keeps as its name).
struct Name {
  std::string_view text;
  uint32_t hash;
  Str* str = nullptr;

  Name(Str* s) : text(s->view()), hash(s->name_hash()), str(s) {}
  Name(std::string_view t) : text(t), hash(name_hash(t)) {}
  Name(const char* t) : Name(std::string_view(t)) {}
  Name(const std::string& t) : Name(std::string_view(t)) {}
  bool has_path_syntax() const {
    return str ? str->has_path_syntax() : avm1::has_path_syntax(text);
  }
};

enum class Kind : uint8_t { Undefined, Null, Boolean, Number, String, Object };

struct Value {
  Kind kind = Kind::Undefined;
  union {
    bool b;
    double n;
    Str* s;
    Object* o;
    uint64_t bits;
  };

  Value() : bits(0) {}
  // Field by field: values are built a field at a time, and a 16-byte copy
  // of one just written stalls on store forwarding (a third of a push).
  Value(const Value& v) : kind(v.kind), bits(v.bits) {}
  Value& operator=(const Value& v) {
    kind = v.kind;
    bits = v.bits;
    return *this;
  }
  static Value undefined() { return Value(); }
  static Value null() {
    Value v;
    v.kind = Kind::Null;
    return v;
  }
  static Value boolean(bool x) {
    Value v;
    v.kind = Kind::Boolean;
    v.b = x;
    return v;
  }
  static Value number(double x) {
    Value v;
    v.kind = Kind::Number;
    v.n = x;
    return v;
  }
  static Value string(Str* x) {
    Value v;
    v.kind = Kind::String;
    v.s = x;
    return v;
  }
  static Value object(Object* x) {
    if (!x) return null();
    Value v;
    v.kind = Kind::Object;
    v.o = x;
    return v;
  }

  bool is_undefined() const { return kind == Kind::Undefined; }
  bool is_null() const { return kind == Kind::Null; }
  bool is_nullish() const { return kind == Kind::Undefined || kind == Kind::Null; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_boolean() const { return kind == Kind::Boolean; }
  Object* as_object() const { return kind == Kind::Object ? o : nullptr; }

  void trace(Tracer& t) const;
};

// Number text as the player writes it: up to 15 significant digits, exponent
// form beyond 1e15 and below 1e-5 ("1e+21", "1.5e-7").
std::string number_to_string(double n);
// Integer text in another radix (Number.toString(radix)).
std::string number_to_radix(double n, int radix);
// String to number. SWF 4 read text that is not a number as 0; later versions
// give NaN. Leading and trailing white space is allowed, "0x" prefixes are hex.
double string_to_number(std::string_view s, int swf_version);
// The conversions of primitives; for objects the Machine's versions apply.
double primitive_to_number(const Value& v, int swf_version);
bool to_boolean(const Value& v, int swf_version);
using brelvin::to_int32;
using brelvin::to_uint32;

// Characters of UTF-8 text, for the string functions that count characters.
// Invalid bytes count as one character each.
size_t utf8_length(std::string_view s);
// Byte offset of character index i (clamped to the end).
size_t utf8_offset(std::string_view s, size_t index);
uint32_t utf8_decode_at(std::string_view s, size_t& pos);
void utf8_append(std::string& out, uint32_t code);

}  // namespace brelvin::avm1
