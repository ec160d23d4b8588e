// Script values and the collected heap they point into.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace brelvin::avm2 {

class Machine;
struct Object;
struct Str;

// Every heap thing: strings, objects, scope links. The machine keeps them on
// one list and collects them by marking from its roots.
struct Gc {
  Gc* gc_next = nullptr;
  bool gc_mark = false;
  bool gc_is_str = false;
  bool gc_dead = false;  // stress mode: collected, kept poisoned
  virtual ~Gc() = default;
  virtual void trace(Machine&) {}
  // Stress mode: empties what was collected, so a use of it shows.
  virtual void poison() {}
};

// A string is flat (its text in `flat_`) or a concatenation of two others,
// flattened the first time its text is read: a loop of `s += x` then costs
// one copy at the end instead of one per step.
struct Str : Gc {
  Str() { gc_is_str = true; }
  explicit Str(std::u16string text) : flat_(std::move(text)), length_(flat_.size()) { gc_is_str = true; }
  Str(Str* left, Str* right) : left_(left), right_(right), length_(left->length() + right->length()) {
    gc_is_str = true;
  }
  const std::u16string& text() {
    if (left_) flatten();
    return flat_;
  }
  size_t length() const { return length_; }
  bool is_concatenation() const { return left_ != nullptr; }
  void trace(Machine& m) override;
  void poison() override {
    flat_ = u"<collected>";
    left_ = right_ = nullptr;
    length_ = flat_.size();
  }
  bool interned = false;

 private:
  void flatten();
  std::u16string flat_;
  Str* left_ = nullptr;
  Str* right_ = nullptr;
  size_t length_ = 0;
};

enum class Kind : uint8_t { Undefined, Null, Boolean, Int, Number, String, Object };

// int and uint values inside the int range are kept as Int; everything else
// numeric as Number. The two are one type to scripts.
struct Value {
  Kind kind = Kind::Undefined;
  union {
    bool b;
    int32_t i;
    double d;
    Str* s;
    Object* o;
  };
  Value() : d(0) {}
  static Value undefined() { return Value(); }
  static Value null() { Value v; v.kind = Kind::Null; return v; }
  static Value boolean(bool x) { Value v; v.kind = Kind::Boolean; v.b = x; return v; }
  static Value integer(int32_t x) { Value v; v.kind = Kind::Int; v.i = x; return v; }
  static Value number(double x) {
    Value v;
    if (x >= -2147483648.0 && x <= 2147483647.0 && x == static_cast<int32_t>(x) && !(x == 0 && std::signbit(x))) {
      v.kind = Kind::Int;
      v.i = static_cast<int32_t>(x);
    } else {
      v.kind = Kind::Number;
      v.d = x;
    }
    return v;
  }
  static Value uinteger(uint32_t x) { return x <= 0x7FFFFFFFu ? integer(static_cast<int32_t>(x)) : number(x); }
  static Value string(Str* x) { Value v; v.kind = Kind::String; v.s = x; return v; }
  static Value object(Object* x) {
    if (!x) return null();
    Value v;
    v.kind = Kind::Object;
    v.o = x;
    return v;
  }

  bool is_undefined() const { return kind == Kind::Undefined; }
  bool is_null() const { return kind == Kind::Null; }
  bool is_nullish() const { return kind <= Kind::Null; }
  bool is_number() const { return kind == Kind::Int || kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_object() const { return kind == Kind::Object; }
  double as_double() const { return kind == Kind::Int ? i : d; }
};

std::u16string utf8_to_utf16(const std::string& s);
std::string utf16_to_utf8(const std::u16string& s);

}  // namespace brelvin::avm2
