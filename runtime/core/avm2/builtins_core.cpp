// Object, Class, Function, Boolean, Number, int, uint, String, Math, Error,
// Namespace, QName and the top-level functions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Supplies scripts with their basic classes and top-level functions by binding native C++
// functions to a Machine. install_builtins creates Object, Class and Function first and patches
// the links between them, then runs install_core and the other installers. The native functions
// share one shape: receiver, argument array and count go in, and a Value comes out. Where one
// function serves several script names, the number given at registration comes back through
// current_native()->native_data and selects the behaviour, so the registrations and the switch or
// mode tests must agree.
Value V(Machine&, double d) { return Value::number(d); }

// --- Object ---

Value object_has_own(Machine& m, Value self, const Value* a, uint32_t n) {
  // Looks for a property on the receiver itself and leaves prototypes out. The storage is tried in
  // order: dictionary keys, array indexes, the object's own has_special, declared traits, then
  // dynamic properties.
  Value k = arg(a, n, 0);
  // A Dictionary must be asked before the name is turned into text, because its object keys are
  // told apart by identity. As text, two different objects that print alike would count as one
  // key.
  if (self.is_object() && self.o->otype == OType::Dictionary) {
    Name nm;
    nm.key = k;
    nm.ns = nullptr;
    return Value::boolean(self.o->has_special(m, nm) == 1);
  }
  Str* s = m.intern(m.to_string(k)->text());
  Name nm = m.public_name(s);
  if (!self.is_object()) return Value::boolean(m.traits_of(self) && m.traits_of(self)->find(nm));
  Object* o = self.o;
  if ((o->otype == OType::Array || o->otype == OType::Vector) && nm.is_index)
    return Value::boolean(nm.index < static_cast<Array*>(o)->items.size());
  // The comparison depends on the order of the OType enumerators: kinds from ByteArray onward are
  // asked through has_special. Zero or more is a final answer, while a negative one lets the
  // search go on with traits and dynamic entries.
  if (o->otype >= OType::ByteArray) {
    int h = o->has_special(m, nm);
    if (h >= 0) return Value::boolean(h != 0);
  }
  if (o->traits && o->traits->find(nm)) return Value::boolean(true);
  return Value::boolean(o->dyn.find(s) != nullptr);
}

Value object_is_enumerable(Machine& m, Value self, const Value* a, uint32_t n) {
  if (!self.is_object()) return Value::boolean(false);
  Str* s = m.intern(m.to_string(arg(a, n, 0))->text());
  // Keys are compared by pointer, which works because s was interned above.
  for (auto& e : self.o->dyn.entries)
    if (e.key == s) return Value::boolean(e.enumerable);
  Name nm = m.public_name(s);
  // Array elements carry no flag of their own, so an index inside the array counts as enumerable.
  // Names that exist just as declared traits fall through to false.
  if ((self.o->otype == OType::Array) && nm.is_index) return Value::boolean(nm.index < static_cast<Array*>(self.o)->items.size());
  return Value::boolean(false);
}

Value object_set_enumerable(Machine& m, Value self, const Value* a, uint32_t n) {
  if (!self.is_object()) return Value();
  Str* s = m.intern(m.to_string(arg(a, n, 0))->text());
  for (auto& e : self.o->dyn.entries)
    if (e.key == s) e.enumerable = m.to_boolean(arg(a, n, 1));
  return Value();
}

Value object_is_prototype_of(Machine&, Value self, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  if (!self.is_object() || !v.is_object()) return Value::boolean(false);
  // The walk starts at the parent of v, so an object is not reported as its own prototype.
  for (Object* p = v.o->proto; p; p = p->proto)
    if (p == self.o) return Value::boolean(true);
  return Value::boolean(false);
}

Value object_to_string(Machine& m, Value self, const Value*, uint32_t) {
  // A class object prints its own name, as in [class Error]. The test must come before class_of,
  // which looks up the class of the receiver and not the class it represents.
  if (self.is_object() && self.o->otype == OType::Class)
    return Value::string(m.str(u"[class " + static_cast<Class*>(self.o)->name->text() + u"]"));
  if (self.is_object() && self.o->otype == OType::Function) return Value::string(m.intern("function Function() {}"));
  Class* c = m.class_of(self);
  std::u16string name = c && c->name ? c->name->text() : u"Object";
  return Value::string(m.str(u"[object " + name + u"]"));
}

Value object_value_of(Machine&, Value self, const Value*, uint32_t) { return self; }

Value object_call(Machine& m, Value, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  if (v.is_nullish()) return Value::object(m.new_object());
  return v;
}

Value object_init(Machine&, Value, const Value*, uint32_t) { return Value(); }

// --- Class and Function ---

Value class_prototype(Machine&, Value self, const Value*, uint32_t) {
  if (self.is_object() && self.o->otype == OType::Class) return Value::object(static_cast<Class*>(self.o)->prototype);
  return Value();
}

// Creates the prototype object on first read and stores it on the function, so that later reads
// return the same one. The new object points back to the function through its constructor
// property.
Value function_prototype_get(Machine& m, Value self, const Value*, uint32_t) {
  if (!self.is_object()) return Value();
  if (Value* p = self.o->dyn.find(m.n.prototype)) return *p;
  Object* proto = m.new_object();
  proto->dyn.set(m.n.constructor, self);
  // The flag is set through entries.back(), which fits here because constructor was just added to
  // a new object and is therefore the last entry.
  proto->dyn.entries.back().enumerable = false;
  self.o->dyn.set(m.n.prototype, Value::object(proto));
  self.o->dyn.entries.back().enumerable = false;
  return Value::object(proto);
}

Value function_prototype_set(Machine& m, Value self, const Value* a, uint32_t n) {
  if (self.is_object()) self.o->dyn.set(m.n.prototype, arg(a, n, 0));
  if (self.is_object()) self.o->dyn.entries.back().enumerable = false;
  return Value();
}

Value function_length(Machine&, Value self, const Value*, uint32_t) {
  if (!self.is_object() || self.o->otype != OType::Function) return Value::integer(0);
  Method* mt = static_cast<Function*>(self.o)->method;
  return Value::integer(mt->info ? static_cast<int32_t>(mt->info->param_types.size()) : 0);
}

Value function_call(Machine& m, Value self, const Value* a, uint32_t n) {
  // The first argument becomes this and the others move down by one, so call(o, 1, 2) passes 1 and
  // 2. The count test matters for n of 0, where the unsigned n - 1 would wrap to a huge count.
  return m.call(self, arg(a, n, 0), n > 1 ? a + 1 : nullptr, n > 1 ? n - 1 : 0);
}

Value function_apply(Machine& m, Value self, const Value* a, uint32_t n) {
  Value list = arg(a, n, 1);
  // The items are copied, so a callee that changes the array it was applied with does not disturb
  // its own arguments. A second argument that is neither Array nor Vector leaves the list empty.
  std::vector<Value> args;
  if (list.is_object() && (list.o->otype == OType::Array || list.o->otype == OType::Vector))
    args = static_cast<Array*>(list.o)->items;
  return m.call(self, arg(a, n, 0), args.data(), static_cast<uint32_t>(args.size()));
}

Value function_call_fn(Machine& m, Value, const Value*, uint32_t) {
  return Value::object(m.native_function([](Machine&, Value, const Value*, uint32_t) { return Value(); }, "anonymous"));
}

// --- Boolean ---

Value boolean_call(Machine& m, Value, const Value* a, uint32_t n) { return Value::boolean(m.to_boolean(arg(a, n, 0))); }
Value boolean_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return Value::string(m.to_boolean(self) ? m.n.true_ : m.n.false_);
}
Value boolean_value_of(Machine& m, Value self, const Value*, uint32_t) { return Value::boolean(m.to_boolean(self)); }

// --- Number, int, uint ---

Value number_call(Machine& m, Value, const Value* a, uint32_t n) { return Value::number(n ? m.to_number(a[0]) : 0); }
Value int_call(Machine& m, Value, const Value* a, uint32_t n) { return Value::integer(n ? m.to_int32(a[0]) : 0); }
Value uint_call(Machine& m, Value, const Value* a, uint32_t n) { return Value::uinteger(n ? m.to_uint32(a[0]) : 0); }

Value number_to_string(Machine& m, Value self, const Value* a, uint32_t n) {
  int radix = n && !a[0].is_undefined() ? m.to_int32(a[0]) : 10;
  if (radix < 2 || radix > 36)
    return m.throw_error(ErrorCode::InvalidRadix, {std::to_string(radix)});
  return Value::string(m.number_to_string(m.to_number(self), radix));
}
Value number_value_of(Machine& m, Value self, const Value*, uint32_t) { return Value::number(m.to_number(self)); }

std::string format_fixed(double d, int digits) {
  // The callers bound the size: toFixed passes numbers below 1e21 with at most 20 digits, and
  // toPrecision asks for at most 26.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", digits, d);
  return buf;
}

Value number_to_fixed(Machine& m, Value self, const Value* a, uint32_t n) {
  double d = m.to_number(self);
  int digits = n ? m.to_int32(a[0]) : 0;
  if (digits < 0 || digits > 20) return m.throw_error(ErrorCode::DigitsOutOfRange, {"Number.toFixed", "0", "20"});
  // Infinite, NaN and very large values take the ordinary text form. This also keeps format_fixed
  // within its buffer, since a double can have over 300 digits before the point.
  if (!std::isfinite(d) || std::fabs(d) >= 1e21) return Value::string(m.to_string(Value::number(d)));
  std::string s = format_fixed(d, digits);
  // Drops the sign when rounding leaves nothing but zeros: -0.001 with 2 digits prints as -0.00
  // and becomes 0.00, while -0.01 keeps its sign because of the 1.
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)) s = s.substr(1);
  return Value::string(m.str(std::string_view(s)));
}

Value number_to_precision(Machine& m, Value self, const Value* a, uint32_t n) {
  double d = m.to_number(self);
  if (!n || a[0].is_undefined()) return Value::string(m.to_string(Value::number(d)));
  int p = m.to_int32(a[0]);
  if (p < 1 || p > 21) return m.throw_error(ErrorCode::DigitsOutOfRange, {"Number.toPrecision", "1", "21"});
  if (!std::isfinite(d)) return Value::string(m.to_string(Value::number(d)));
  char buf[64];
  // Formatting in exponent form first finds the decimal exponent after rounding. For 9.99 and p =
  // 2 the buffer holds 1.0e+01, so e is 1 and not 0, and the fixed form below prints 10 instead of
  // 10.0.
  std::snprintf(buf, sizeof buf, "%.*e", p - 1, d);
  int e = std::atoi(std::strchr(buf, 'e') + 1);
  // 12345 with p = 2 has e = 4 and gives 1.2e+4. The exponent is rebuilt from the number because C
  // prints at least two digits, as in e+04.
  if (e < -6 || e >= p) {
    std::string s(buf);
    size_t ep = s.find('e');
    std::string mant = s.substr(0, ep);
    std::string ex = (e >= 0 ? "e+" : "e-") + std::to_string(std::abs(e));
    return Value::string(m.str(std::string_view(mant + ex)));
  }
  // The digits before the point use up e + 1 of the p digits, so p - 1 - e remain. 123.456 with p
  // = 4 has e = 2 and prints 123.5; 0.00123 with p = 2 has e = -3, takes 4 decimals and prints
  // 0.0012.
  return Value::string(m.str(std::string_view(format_fixed(d, p - 1 - e))));
}

Value number_to_exponential(Machine& m, Value self, const Value* a, uint32_t n) {
  double d = m.to_number(self);
  int digits = n ? m.to_int32(a[0]) : 0;
  if (digits < 0 || digits > 20) return m.throw_error(ErrorCode::DigitsOutOfRange, {"Number.toExponential", "0", "20"});
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits, d);
  std::string s(buf);
  size_t ep = s.find('e');
  int e = std::atoi(s.c_str() + ep + 1);
  return Value::string(m.str(std::string_view(s.substr(0, ep) + (e >= 0 ? "e+" : "e-") + std::to_string(std::abs(e)))));
}

// --- Math ---

enum MathFn { kAbs, kAcos, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kRound, kSin, kSqrt, kTan };

// native_data holds the MathFn value given at registration. A missing argument is converted from
// undefined, which yields NaN, and the C functions pass NaN through.
Value math_unary(Machine& m, Value, const Value* a, uint32_t n) {
  double x = m.to_number(arg(a, n, 0));
  switch (m.current_native()->native_data) {
    case kAbs: return Value::number(std::fabs(x));
    case kAcos: return Value::number(std::acos(x));
    case kAsin: return Value::number(std::asin(x));
    case kAtan: return Value::number(std::atan(x));
    case kCeil: return Value::number(std::ceil(x));
    case kCos: return Value::number(std::cos(x));
    case kExp: return Value::number(std::exp(x));
    case kFloor: return Value::number(std::floor(x));
    case kLog: return Value::number(std::log(x));
    case kRound: {
      // floor(x + 0.5) would round 0.49999999999999994 up: compare the
      // fraction instead, and keep the sign of a negative zero result.
      if (!std::isfinite(x)) return Value::number(x);
      // Halves go towards positive infinity: 2.5 has floor 2 and fraction 0.5 and gives 3, while
      // -2.5 has floor -3 and fraction 0.5 and gives -2.
      double r = std::floor(x);
      if (x - r >= 0.5) r += 1;
      // For -0.3 the floor is -1 and the fraction 0.7, so r has become 0 and gets the sign back
      // here.
      if (r == 0 && (x < 0 || std::signbit(x))) r = -0.0;
      return Value::number(r);
    }
    case kSin: return Value::number(std::sin(x));
    case kSqrt: return Value::number(std::sqrt(x));
    case kTan: return Value::number(std::tan(x));
  }
  return Value::number(NAN);
}

Value math_atan2(Machine& m, Value, const Value* a, uint32_t n) {
  return Value::number(std::atan2(m.to_number(arg(a, n, 0)), m.to_number(arg(a, n, 1))));
}
Value math_pow(Machine& m, Value, const Value* a, uint32_t n) {
  double x = m.to_number(arg(a, n, 0)), y = m.to_number(arg(a, n, 1));
  // The two tests come before pow because C returns 1 for a base of 1 with a NaN exponent, and for
  // 1 or -1 with an infinite exponent, where scripts get NaN.
  if (std::isnan(y)) return Value::number(NAN);
  if ((x == 1 || x == -1) && std::isinf(y)) return Value::number(NAN);
  return Value::number(std::pow(x, y));
}
Value math_minmax(Machine& m, Value, const Value* a, uint32_t n) {
  bool is_max = m.current_native()->native_data;
  // Starting from the opposite infinity lets the first finite number win. It is also the result
  // without arguments: Math.max() is -Infinity and Math.min() is Infinity.
  double r = is_max ? -INFINITY : INFINITY;
  for (uint32_t i = 0; i < n; ++i) {
    double x = m.to_number(a[i]);
    if (std::isnan(x)) return Value::number(NAN);
    // Zeros need the extra clause because -0 and 0 compare equal: max(-0, 0) must move on to 0,
    // and min(0, -0) to -0.
    if (is_max ? (x > r || (x == 0 && r == 0 && !std::signbit(x))) : (x < r || (x == 0 && r == 0 && std::signbit(x)))) r = x;
  }
  return Value::number(r);
}
Value math_random(Machine& m, Value, const Value*, uint32_t) {
  // The shift leaves 27 bits and the divisor is 2 to the 27th, so the result runs from 0 up to
  // 134217727 / 134217728 and does not reach 1.
  return Value::number((m.random_u32() >> 5) * (1.0 / 134217728.0));
}

// --- top-level functions ---

Value g_trace(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string line;
  for (uint32_t i = 0; i < n; ++i) {
    if (i) line += u' ';
    line += m.to_string(a[i])->text();
    // A conversion that throws ends the call before any output, so no partial line reaches
    // on_trace.
    if (m.thrown()) return Value();
  }
  if (m.options().on_trace) m.options().on_trace(utf16_to_utf8(line));
  return Value();
}
Value g_is_nan(Machine& m, Value, const Value* a, uint32_t n) { return Value::boolean(std::isnan(m.to_number(arg(a, n, 0)))); }
Value g_is_finite(Machine& m, Value, const Value* a, uint32_t n) { return Value::boolean(std::isfinite(m.to_number(arg(a, n, 0)))); }

Value g_parse_int(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  // Radix 0 stands for not given and lets the text choose: a 0x prefix selects 16, otherwise 10 is
  // used. A given radix of 16 accepts the same prefix, while with radix 10 the text 0x1F stops at
  // the x and yields 0.
  int radix = n > 1 ? m.to_int32(a[1]) : 0;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (radix == 0) {
    radix = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { radix = 16; i += 2; }
  } else if (radix == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
  }
  if (radix < 2 || radix > 36) return Value::number(NAN);
  double v = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    char16_t c = s[i];
    // Characters that are neither digits nor letters map to 99, above the largest radix of 36. One
    // test below then ends the scan for them and for digits the radix does not have.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= radix) break;
    v = v * radix + d;
    any = true;
  }
  // Text without a usable first digit gives NaN, such as px, or a bare 0x once its prefix is
  // skipped; 12px gives 12.
  if (!any) return Value::number(NAN);
  return Value::number(neg ? -v : v);
}

Value g_parse_float(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  // Collects just the accepted characters, so strtod sees neither trailing text nor forms this
  // function does not take, such as hexadecimal.
  std::string t;
  size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) t.push_back(static_cast<char>(s[j++]));
  if (s.compare(j, 8, u"Infinity") == 0) return Value::number(t == "-" ? -INFINITY : INFINITY);
  bool dot = false, digits = false, exp = false;
  for (; j < s.size(); ++j) {
    char16_t c = s[j];
    if (c >= '0' && c <= '9') { digits = true; t.push_back(static_cast<char>(c)); }
    else if (c == '.' && !dot && !exp) { dot = true; t.push_back('.'); }
    else if ((c == 'e' || c == 'E') && digits && !exp) {
      // An exponent is taken when a digit follows, after an optional sign. In 1e+ the scan stops
      // at the e and gives 1, while 2e-3x gives 0.002.
      size_t k = j + 1;
      if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
      if (k >= s.size() || s[k] < '0' || s[k] > '9') break;
      exp = true;
      t.push_back('e');
      // Steps over the sign here; the loop would otherwise meet it as a foreign character and
      // stop.
      if (s[j + 1] == '+' || s[j + 1] == '-') t.push_back(static_cast<char>(s[++j]));
    } else break;
  }
  if (!digits) return Value::number(NAN);
  return Value::number(std::strtod(t.c_str(), nullptr));
}

// encodeURI leaves these characters alone and decodeURI leaves their escapes undecoded, so both
// must use the same list for a URI to keep its structure.
const char16_t* kUriReserved = u";/?:@&=+$,#";
const char16_t* kUriUnescaped = u"-_.!~*'()";

bool in_set(char16_t c, const char16_t* set) {
  for (; *set; ++set) if (*set == c) return true;
  return false;
}

// The URI modes write the UTF-8 bytes of a character they do not keep, so U+00E9 becomes %C3%A9.
// The escape mode writes the value of the unit itself, giving %E9, and uses the longer form from
// 256 on, such as %u20AC.
Value g_encode(Machine& m, Value, const Value* a, uint32_t n) {
  int mode = m.current_native()->native_data;  // 0 encodeURIComponent, 1 encodeURI, 2 escape
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  std::string out;
  const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (mode == 2) {
      if (alnum || in_set(c, u"@-_.*+/")) out.push_back(static_cast<char>(c));
      else if (c < 256) { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
      else { out += "%u"; for (int k = 12; k >= 0; k -= 4) out += hex[(c >> k) & 15]; }
      continue;
    }
    if (alnum || in_set(c, kUriUnescaped) || (mode == 1 && in_set(c, kUriReserved))) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    std::string utf8 = utf16_to_utf8(std::u16string(1, c));
    // A character beyond U+FFFF takes two units, which must be converted together to give one
    // four-byte sequence. The i++ passes the current index to substr and then skips the second
    // unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) utf8 = utf16_to_utf8(s.substr(i++, 2));
    for (unsigned char b : utf8) { out += '%'; out += hex[b >> 4]; out += hex[b & 15]; }
  }
  return Value::string(m.str(std::string_view(out)));
}

int hexval(char16_t c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

Value g_decode(Machine& m, Value, const Value* a, uint32_t n) {
  int mode = m.current_native()->native_data;  // 0 decodeURIComponent, 1 decodeURI, 2 unescape
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  std::u16string out;
  // Holds percent-decoded bytes until the run of escapes ends, because one character may span
  // several of them: the two bytes of %C3%A9 must reach utf8_to_utf16 together.
  std::string bytes;
  auto flush = [&] { if (!bytes.empty()) { out += utf8_to_utf16(bytes); bytes.clear(); } };
  for (size_t i = 0; i < s.size(); ++i) {
    // The form has six characters, so i + 5 must still be a valid index. With a bad hex digit ok
    // turns false and the percent sign ends up copied as it stands.
    if (s[i] == '%' && mode == 2 && i + 5 < s.size() + 0 && s[i + 1] == 'u') {
      int v = 0;
      bool ok = true;
      for (int k = 2; k < 6; ++k) { int h = hexval(s[i + k]); if (h < 0) ok = false; v = v * 16 + h; }
      if (ok) { out.push_back(static_cast<char16_t>(v)); i += 5; continue; }
    }
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
      int v = hexval(s[i + 1]) * 16 + hexval(s[i + 2]);
      if (mode == 2) { out.push_back(static_cast<char16_t>(v)); i += 2; continue; }
      // decodeURI keeps the escape of a reserved character, so %2F stays %2F and is not confused
      // with a real path separator. Pending bytes go out first to keep the order of the text.
      if (mode == 1 && v < 128 && in_set(static_cast<char16_t>(v), kUriReserved)) {
        flush();
        out += s.substr(i, 3);
      } else {
        bytes.push_back(static_cast<char>(v));
      }
      i += 2;
      continue;
    }
    // The two URI modes refuse a percent sign without two hex digits after it, while unescape
    // copies it through.
    if (s[i] == '%' && mode != 2) {
      return m.throw_error(ErrorCode::InvalidUri);
    }
    flush();
    out.push_back(s[i]);
  }
  flush();
  return Value::string(m.str(std::move(out)));
}

// --- Error ---

// Where the error was made, kept where scripts cannot reach it.
Str* stack_key(Machine& m) { return m.intern("\x01stack"); }

// An argument that is not passed leaves the default of its slot in place. The stack text is taken
// during construction, so it does not change when the error is thrown later or elsewhere.
Value error_init(Machine& m, Value self, const Value* a, uint32_t n) {
  if (n > 0) m.set_public(self, "message", Value::string(m.to_string(a[0])));
  if (n > 1) m.set_public(self, "errorID", Value::integer(m.to_int32(a[1])));
  if (self.is_object()) {
    self.o->dyn.set(stack_key(m), Value::string(m.str(std::string_view(m.stack_trace()))));
    self.o->dyn.entries.back().enumerable = false;
  }
  return Value();
}
Value error_to_string(Machine& m, Value self, const Value*, uint32_t) {
  Str* msg = m.to_string(m.get_public(self, "message"));
  Str* name = m.to_string(m.get_public(self, "name"));
  if (msg->text().empty()) return Value::string(name);
  return Value::string(m.str(name->text() + u": " + msg->text()));
}
// The error's text, then a line per method that was running when it was made.
Value error_stack(Machine& m, Value self, const Value*, uint32_t) {
  Value text = error_to_string(m, self, nullptr, 0);
  Value* frames = self.is_object() ? self.o->dyn.find(stack_key(m)) : nullptr;
  // error_to_string reads and converts properties, which can leave an exception pending. Without
  // recorded frames the plain text is the answer.
  if (m.thrown() || !frames || !frames->is_string()) return text;
  return Value::string(m.str(m.to_string(text)->text() + frames->s->text()));
}

// --- Namespace and QName ---

Object* alloc_namespace(Machine& m, Class*) {
  NamespaceObj* o = m.alloc<NamespaceObj>();
  o->otype = OType::Namespace;
  o->ns = m.public_ns();
  return o;
}
Value namespace_init(Machine& m, Value self, const Value* a, uint32_t n) {
  NamespaceObj* o = static_cast<NamespaceObj*>(self.o);
  // One argument is the URI; with two, the prefix comes first and the URI second. A Namespace
  // passes on its ns pointer, other values are looked up by their text, and undefined keeps the
  // public default from alloc_namespace.
  Value uri = n > 1 ? a[1] : arg(a, n, 0);
  if (uri.is_object() && uri.o->otype == OType::Namespace) o->ns = static_cast<NamespaceObj*>(uri.o)->ns;
  else if (!uri.is_undefined()) o->ns = m.ns(kNsPackage, m.intern(m.to_string(uri)->text()));
  if (n > 1) o->prefix = m.to_string(a[0]);
  return Value();
}
Value namespace_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Object* o = m.instantiate(static_cast<Class*>(self.o));
  namespace_init(m, Value::object(o), a, n);
  return Value::object(o);
}
Value namespace_uri(Machine&, Value self, const Value*, uint32_t) {
  if (!self.is_object() || self.o->otype != OType::Namespace) return Value();
  return Value::string(static_cast<NamespaceObj*>(self.o)->ns->uri);
}
Value namespace_prefix(Machine&, Value self, const Value*, uint32_t) {
  if (!self.is_object() || self.o->otype != OType::Namespace) return Value();
  Str* p = static_cast<NamespaceObj*>(self.o)->prefix;
  return p ? Value::string(p) : Value();
}

Object* alloc_qname(Machine& m, Class*) {
  QNameObj* o = m.alloc<QNameObj>();
  o->otype = OType::QName;
  return o;
}
Value qname_init(Machine& m, Value self, const Value* a, uint32_t n) {
  QNameObj* q = static_cast<QNameObj*>(self.o);
  // With two arguments the namespace comes first and the local name second. A null namespace is
  // stored as a null pointer, which qname_to_string prints as *::.
  Value local = n > 1 ? a[1] : arg(a, n, 0);
  if (n > 1) {
    Value ns = a[0];
    if (ns.is_object() && ns.o->otype == OType::Namespace) q->ns = static_cast<NamespaceObj*>(ns.o)->ns;
    else if (ns.is_null()) q->ns = nullptr;
    else q->ns = m.ns(kNsPackage, m.intern(m.to_string(ns)->text()));
  } else {
    q->ns = m.public_ns();
  }
  // A QName given as the local name passes on its own local part. Its namespace replaces the
  // public default set above, unless a namespace was given separately.
  if (local.is_object() && local.o->otype == OType::QName) {
    q->local = static_cast<QNameObj*>(local.o)->local;
    if (n < 2) q->ns = static_cast<QNameObj*>(local.o)->ns;
  } else {
    Str* s = m.to_string(local);
    // A null local stands for the wildcard *, and the getters turn it back into text.
    q->local = s->text() == u"*" ? nullptr : m.intern(s->text());
  }
  return Value();
}
Value qname_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Object* o = m.instantiate(static_cast<Class*>(self.o));
  qname_init(m, Value::object(o), a, n);
  return Value::object(o);
}
Value qname_local(Machine& m, Value self, const Value*, uint32_t) {
  QNameObj* q = static_cast<QNameObj*>(self.o);
  return Value::string(q->local ? q->local : m.intern("*"));
}
Value qname_uri(Machine&, Value self, const Value*, uint32_t) {
  QNameObj* q = static_cast<QNameObj*>(self.o);
  return q->ns ? Value::string(q->ns->uri) : Value::null();
}
Value qname_to_string(Machine& m, Value self, const Value*, uint32_t) {
  QNameObj* q = static_cast<QNameObj*>(self.o);
  std::u16string local = q->local ? q->local->text() : u"*";
  if (!q->ns) return Value::string(m.str(u"*::" + local));
  if (q->ns->uri->text().empty()) return Value::string(m.str(local));
  return Value::string(m.str(q->ns->uri->text() + u"::" + local));
}

}  // namespace

void install_core(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  m.proto_method(object, "hasOwnProperty", object_has_own);
  m.proto_method(object, "propertyIsEnumerable", object_is_enumerable);
  m.proto_method(object, "setPropertyIsEnumerable", object_set_enumerable);
  m.proto_method(object, "isPrototypeOf", object_is_prototype_of);
  for (const char* name : {"toString", "toLocaleString"}) {
    object->prototype->dyn.set(m.intern(name), Value::object(m.native_function(object_to_string, name)));
    object->prototype->dyn.entries.back().enumerable = false;
  }
  object->prototype->dyn.set(m.n.valueOf, Value::object(m.native_function(object_value_of, "valueOf")));
  object->prototype->dyn.entries.back().enumerable = false;
  object->call_fn = object_call;
  object->native_init = object_init;

  Class* cls = m.builtin(Builtin::Class);
  Class* function = m.builtin(Builtin::Function);
  // Class and Function were defined before Object had its traits.
  cls->itraits = std::make_unique<Traits>(*object->itraits);
  function->itraits = std::make_unique<Traits>(*object->itraits);
  // The accessor must be on Class before the loop below copies these traits, or the copies would
  // lack it.
  m.accessor(cls, "prototype", class_prototype, nullptr);
  for (Class* c : {object, cls, function}) {
    // Class objects are instances of Class, so their own traits are copied from its instance
    // traits. The raw traits pointer must be renewed with ctraits, since the assignment destroys
    // the Traits held before.
    c->ctraits = std::make_unique<Traits>(*cls->itraits);
    c->traits = c->ctraits.get();
  }
  m.accessor(function, "prototype", function_prototype_get, function_prototype_set);
  m.accessor(function, "length", function_length, nullptr);
  m.proto_method(function, "call", function_call);
  m.proto_method(function, "apply", function_apply);
  function->call_fn = function_call_fn;
  function->construct_is_call = true;

  Class* boolean = m.define_class("", "Boolean", object);
  register_builtin(m, boolean, Builtin::Boolean);
  boolean->call_fn = boolean_call;
  boolean->construct_is_call = true;
  m.proto_method(boolean, "toString", boolean_to_string);
  m.proto_method(boolean, "valueOf", boolean_value_of);

  Class* number = m.define_class("", "Number", object);
  register_builtin(m, number, Builtin::Number);
  Class* integer = m.define_class("", "int", object);
  register_builtin(m, integer, Builtin::Int);
  Class* uinteger = m.define_class("", "uint", object);
  register_builtin(m, uinteger, Builtin::Uint);
  number->call_fn = number_call;
  integer->call_fn = int_call;
  uinteger->call_fn = uint_call;
  // The three classes can share these methods because the methods convert their receiver with
  // to_number.
  for (Class* c : {number, integer, uinteger}) {
    c->construct_is_call = true;
    m.proto_method(c, "toString", number_to_string);
    m.proto_method(c, "valueOf", number_value_of);
    m.proto_method(c, "toFixed", number_to_fixed);
    m.proto_method(c, "toPrecision", number_to_precision);
    m.proto_method(c, "toExponential", number_to_exponential);
  }
  m.static_const(number, "NaN", Value::number(NAN));
  m.static_const(number, "POSITIVE_INFINITY", Value::number(INFINITY));
  m.static_const(number, "NEGATIVE_INFINITY", Value::number(-INFINITY));
  m.static_const(number, "MAX_VALUE", Value::number(1.7976931348623157e308));
  m.static_const(number, "MIN_VALUE", Value::number(4.9406564584124654e-324));
  m.static_const(integer, "MAX_VALUE", Value::integer(INT32_MAX));
  m.static_const(integer, "MIN_VALUE", Value::integer(INT32_MIN));
  // 4294967295 lies above INT32_MAX, so it is stored as a double.
  m.static_const(uinteger, "MAX_VALUE", Value::number(4294967295.0));
  m.static_const(uinteger, "MIN_VALUE", Value::integer(0));

  Class* math = m.define_class("", "Math", object);
  const char* unary[] = {"abs", "acos", "asin", "atan", "ceil", "cos", "exp", "floor", "log", "round", "sin", "sqrt", "tan"};
  // The position in the table is the native_data that math_unary switches on, so the names must
  // keep the order of MathFn: floor is entry 7 and kFloor is 7. A new function needs the enum, the
  // table and the bound of 13 changed together.
  for (int i = 0; i < 13; ++i) m.static_method(math, unary[i], math_unary, i);
  m.static_method(math, "atan2", math_atan2);
  m.static_method(math, "pow", math_pow);
  m.static_method(math, "min", math_minmax, 0);
  m.static_method(math, "max", math_minmax, 1);
  m.static_method(math, "random", math_random);
  m.static_const(math, "PI", V(m, M_PI));
  m.static_const(math, "E", V(m, M_E));
  m.static_const(math, "LN10", V(m, M_LN10));
  m.static_const(math, "LN2", V(m, M_LN2));
  m.static_const(math, "LOG10E", V(m, M_LOG10E));
  m.static_const(math, "LOG2E", V(m, M_LOG2E));
  m.static_const(math, "SQRT1_2", V(m, M_SQRT1_2));
  m.static_const(math, "SQRT2", V(m, M_SQRT2));

  m.global_function("", "trace", g_trace);
  m.global_function("", "isNaN", g_is_nan);
  m.global_function("", "isFinite", g_is_finite);
  m.global_function("", "parseInt", g_parse_int);
  m.global_function("", "parseFloat", g_parse_float);
  // The numbers are the modes tested in g_encode and g_decode, and functions that undo each other
  // carry the same one.
  m.global_function("", "encodeURIComponent", g_encode, 0);
  m.global_function("", "encodeURI", g_encode, 1);
  m.global_function("", "escape", g_encode, 2);
  m.global_function("", "decodeURIComponent", g_decode, 0);
  m.global_function("", "decodeURI", g_decode, 1);
  m.global_function("", "unescape", g_decode, 2);
  m.global_const("", "NaN", Value::number(NAN));
  m.global_const("", "Infinity", Value::number(INFINITY));
  m.global_const("", "undefined", Value());

  Class* error = m.define_class("", "Error", object);
  register_builtin(m, error, Builtin::Error);
  m.instance_slot(error, "message", Value::string(m.n.empty));
  m.instance_slot(error, "name", Value::string(m.intern("Error")));
  m.instance_slot(error, "errorID", Value::integer(0), kTypeInt);
  error->native_init = error_init;
  error->call_fn = [](Machine& m, Value self, const Value* a, uint32_t n) {
    return m.construct(self, a, n);
  };
  m.method(error, "getStackTrace", error_stack);
  m.static_const(error, "length", Value::integer(1));
  // Placed on the prototype of Error, it is found before the toString of Object, and the
  // subclasses below reach it through the chain.
  error->prototype->dyn.set(m.n.toString, Value::object(m.native_function(error_to_string, "toString")));
  error->prototype->dyn.entries.back().enumerable = false;
  const char* subclasses[] = {"TypeError", "RangeError", "ReferenceError", "ArgumentError", "SyntaxError",
                              "EvalError", "URIError", "VerifyError", "SecurityError", "UninitializedError",
                              "DefinitionError"};
  for (const char* name : subclasses) {
    Class* c = m.define_class("", name, error);
    // The subclass inherits the name slot from Error and just its starting value is changed, which
    // is how error_to_string comes to print RangeError. The result of find is used directly, so
    // name must be declared on Error before this loop.
    uint32_t slot = c->itraits->find(m.public_name(m.n.name))->slot;
    c->itraits->slots[slot].init = Value::string(m.intern(name));
  }
  for (const char* name : {"IOError", "EOFError", "IllegalOperationError", "MemoryError", "StackOverflowError", "ScriptTimeoutError", "InvalidSWFError"}) {
    Class* c = m.define_class("flash.errors", name, error);
    uint32_t slot = c->itraits->find(m.public_name(m.n.name))->slot;
    c->itraits->slots[slot].init = Value::string(m.intern(name));
  }

  Class* ns = m.define_class("", "Namespace", object, alloc_namespace);
  register_builtin(m, ns, Builtin::Namespace);
  ns->native_init = namespace_init;
  ns->call_fn = namespace_call;
  m.accessor(ns, "uri", namespace_uri, nullptr);
  m.accessor(ns, "prefix", namespace_prefix, nullptr);
  m.proto_method(ns, "toString", namespace_uri);
  m.proto_method(ns, "valueOf", namespace_uri);
  Class* qn = m.define_class("", "QName", object, alloc_qname);
  register_builtin(m, qn, Builtin::QName);
  qn->native_init = qname_init;
  qn->call_fn = qname_call;
  m.accessor(qn, "localName", qname_local, nullptr);
  m.accessor(qn, "uri", qname_uri, nullptr);
  m.proto_method(qn, "toString", qname_to_string);
  m.proto_method(qn, "valueOf", qname_to_string);
}

// The order matters: later installers fetch their base class with m.builtin and need it
// registered. Object and Class refer to each other, so both are defined first and their links are
// filled in afterwards.
void install_builtins(Machine& m) {
  m.builtin_global_ = m.alloc<Object>();
  m.builtin_global_->traits = m.builtin_traits_.get();
  Class* object = m.define_class("", "Object", nullptr);
  register_builtin(m, object, Builtin::Object);
  Class* cls = m.define_class("", "Class", object);
  register_builtin(m, cls, Builtin::Class);
  // Object and Class were made before there was a Class to be instances of.
  for (Class* c : {object, cls}) {
    // Class becomes an instance of itself here. The class-side traits are copied from Class as it
    // stands now, and install_core makes these copies again once the prototype accessor exists.
    c->cls = cls;
    c->proto = cls->prototype;
    c->ctraits = std::make_unique<Traits>(*cls->itraits);
    c->traits = c->ctraits.get();
  }
  // Prototypes are plain objects, so both get Object as their class. Their traits pointers borrow
  // from object->itraits, which install_core leaves in place while it replaces those of Class and
  // Function.
  object->prototype->cls = object;
  object->prototype->traits = object->itraits.get();
  cls->prototype->cls = object;
  cls->prototype->traits = object->itraits.get();
  m.builtin_global_->cls = object;
  m.builtin_global_->proto = object->prototype;
  Class* function = m.define_class("", "Function", object);
  register_builtin(m, function, Builtin::Function);
  // Goes first because it completes the traits of Object, Class and Function and registers the
  // other core classes.
  install_core(m);
  install_string(m);
  install_array(m);
  install_date(m);
  install_json(m);
  install_dictionary(m);
  install_proxy(m);
  install_byte_array(m);
  install_utils_functions(m);
  install_regexp(m);
  install_xml(m);
#ifndef BRELVIN_AVM2_NO_DISPLAY
  install_display(m);  // left out where the machine runs without the core (the fuzzer)
#endif
}

void register_builtin(Machine& m, Class* c, Builtin id) { m.set_builtin(id, c); }

}  // namespace brelvin::avm2
