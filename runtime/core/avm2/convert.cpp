// Conversions and operators. AS3 keeps ECMAScript's rules for numbers,
// strings and comparisons; these follow ECMA-262 (3rd edition) section 9
// and 11.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine.h"

namespace brelvin::avm2 {

namespace {

// Converts script values between types and builds the operators on those conversions. Objects go
// through to_primitive, which calls their valueOf and toString; to_number, to_string, equals,
// less_than and add then work on the primitive it returns. Those calls run script and may throw,
// in which case thrown_ is set and the functions hand back a filler value, so a caller has to test
// thrown_ before it trusts a result. Text becomes a number in string_to_number, and
// number_to_string does the reverse.
bool is_space(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0 ||
         c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

}  // namespace

// Trims white space, then tries hexadecimal, Infinity and decimal in that order. The whole
// remaining text has to be a number; trailing characters give NaN, not a partial value.
double string_to_number(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  // Empty or blank text counts as 0, not NaN.
  if (b == e) return 0;
  std::string t;
  for (size_t i = b; i < e; ++i) {
    // No number contains a character beyond ASCII, and rejecting them here means the narrowing
    // below loses nothing.
    if (s[i] > 0x7F) return NAN;
    t.push_back(static_cast<char>(s[i]));
  }
  // A bare "0x" is too short for this branch and a signed "-0x10" does not start with 0; both
  // reach the character filter below, where the x makes them NaN.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    double v = 0;
    for (size_t i = 2; i < t.size(); ++i) {
      int d = isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0'
              : (t[i] >= 'a' && t[i] <= 'f') ? t[i] - 'a' + 10
              : (t[i] >= 'A' && t[i] <= 'F') ? t[i] - 'A' + 10 : -1;
      if (d < 0) return NAN;
      // The sum is kept in a double, so long input loses precision instead of overflowing. "0x1F"
      // runs 1, then 1 * 16 + 15 = 31.
      v = v * 16 + d;
    }
    return v;
  }
  const char* p = t.c_str();
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  // The spelling must match exactly, with an optional sign.
  if (std::strcmp(q, "Infinity") == 0) return *p == '-' ? -INFINITY : INFINITY;
  // strtod also takes "inf", "nan" and hex floats, which are not numbers here.
  for (const char* c = q; *c; ++c)
    if (!(isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == 'e' || *c == 'E' || *c == '+' || *c == '-'))
      return NAN;
  char* end = nullptr;
  double v = std::strtod(p, &end);
  // The filter checks characters, not their arrangement, so this catches the rest: "1e" and
  // "1.2.3" leave text unread, and "." has no digits at all.
  if (end == p || *end) return NAN;
  return v;
}

Str* Machine::number_to_string(double d, int radix) {
  if (std::isnan(d)) return n.NaN;
  if (std::isinf(d)) return intern(d > 0 ? "Infinity" : "-Infinity");
  // Negative zero equals 0 too, so it prints without a sign.
  if (d == 0) return intern("0");
  if (radix != 10) {
    // Integral part in the radix, then up to 20 fraction digits.
    bool neg = d < 0;
    double a = std::fabs(d);
    double ip = std::floor(a), fp = a - ip;
    std::string digits;
    if (ip == 0) digits = "0";
    // Digits come out lowest first and are put in front: 255 in radix 16 gives f, then f again.
    // The radix must be 2 to 36, since the digit table has 36 entries and a radix of 1 would never
    // shrink ip.
    while (ip >= 1) {
      int dg = static_cast<int>(std::fmod(ip, radix));
      digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[dg]);
      ip = std::floor(ip / radix);
    }
    if (fp > 0) {
      digits.push_back('.');
      for (int i = 0; i < 20 && fp > 0; ++i) {
        // Multiplying by the radix moves the next fraction digit in front of the point: 0.5 in
        // radix 2 becomes 1, leaving nothing, and prints as "0.1".
        fp *= radix;
        int dg = static_cast<int>(fp);
        digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[dg]);
        fp -= dg;
      }
    }
    return str((neg ? "-" : "") + digits);
  }
  // Whole numbers of this size are exact in a double and fit int64_t, so they skip the digit
  // search.
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    char buf[24];
    return str(integer_text(static_cast<int64_t>(d), buf));
  }
  // The shortest digit string that reads back as the same number.
  char buf[40];
  int precision = 1;
  // Tries ever more digits until the text reads back as d. 17 significant digits are enough for
  // any double, so buf is good even if the loop runs out; 0.1 already stops at one.
  for (; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  bool neg = buf[0] == '-';
  const char* p = buf + (neg ? 1 : 0);
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  // p has stopped at the e, so the exponent starts one further on.
  int exp10 = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int k = static_cast<int>(digits.size());
  // k is the number of digits and nn the place of the decimal point among them. For 1.5 the digits
  // are "15" with exponent 0, so nn is 1 and the point goes after the first digit.
  int nn = exp10 + 1;
  std::string out = neg ? "-" : "";
  // Zeros fill the gap up to the point: 1e20 has nn = 21 and is written out in full, while 1e21
  // has nn = 22 and becomes "1e+21".
  if (k <= nn && nn <= 21) {
    out += digits + std::string(nn - k, '0');
  } else if (0 < nn && nn <= 21) {
    out += digits.substr(0, nn) + "." + digits.substr(nn);
  } else if (-6 < nn && nn <= 0) {
    // For 0.001 nn is -2, giving two zeros after the point and then the 1. At 1e-7 nn is -6, which
    // falls through to the exponent form.
    out += "0." + std::string(-nn, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (nn - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(nn - 1));
  }
  return str(std::string_view(out));
}

double Machine::to_number(Value v) {
  switch (v.kind) {
    case Kind::Undefined: return NAN;
    case Kind::Null: return 0;
    case Kind::Boolean: return v.b ? 1 : 0;
    case Kind::Int: return v.i;
    case Kind::Number: return v.d;
    case Kind::String: return string_to_number(v.s->text());
    case Kind::Object: {
      Value p = to_primitive(v, false);
      // A pending exception yields NaN. Past this line p is a primitive, so the call below goes no
      // deeper than one level.
      if (thrown_ || p.is_object()) return NAN;
      return to_number(p);
    }
  }
  return NAN;
}

int32_t Machine::to_int32(Value v) {
  if (v.kind == Kind::Int) return v.i;
  return brelvin::to_int32(to_number(v));
}

// The bits are kept and reread as unsigned, so -1 becomes 4294967295.
uint32_t Machine::to_uint32(Value v) { return static_cast<uint32_t>(to_int32(v)); }

bool Machine::to_boolean(Value v) {
  switch (v.kind) {
    case Kind::Undefined: case Kind::Null: return false;
    case Kind::Boolean: return v.b;
    case Kind::Int: return v.i != 0;
    case Kind::Number: return !(v.d == 0 || std::isnan(v.d));
    // Only the empty string is false; "0" and "false" are true.
    case Kind::String: return !v.s->text().empty();
    // Objects are true without a look at their valueOf.
    case Kind::Object: return true;
  }
  return false;
}

Str* Machine::to_string(Value v) {
  switch (v.kind) {
    case Kind::Undefined: return n.undefined;
    case Kind::Null: return n.null_;
    case Kind::Boolean: return v.b ? n.true_ : n.false_;
    case Kind::Int: {
      if (v.i >= 0 && v.i < 10) return intern(std::u16string(1, static_cast<char16_t>('0' + v.i)));
      char buf[24];
      return str(integer_text(v.i, buf));
    }
    case Kind::Number: return number_to_string(v.d);
    case Kind::String: return v.s;
    case Kind::Object: {
      Value p = to_primitive(v, true);
      // The empty string stands in after an exception, so callers still get a valid Str to work
      // with.
      if (thrown_) return n.empty;
      if (p.is_object()) return intern("[object Object]");
      return to_string(p);
    }
  }
  return n.empty;
}

Value Machine::to_primitive(Value v, bool prefer_string) {
  if (!v.is_object()) return v;
  if (v.o->otype == OType::Date) prefer_string = true;
  const char* order[2] = {"valueOf", "toString"};
  if (prefer_string) std::swap(order[0], order[1]);
  // A method that is absent or not callable is passed over, and so is a result that is itself an
  // object. If neither method gives a primitive, an error is thrown.
  for (const char* name : order) {
    Value f = get_public(v, name);
    if (thrown_) return Value();
    if (!is_callable(f)) continue;
    Value r = call(f, v, nullptr, 0);
    if (thrown_) return Value();
    if (!r.is_object()) return r;
  }
  throw_error(ErrorCode::NoPrimitive);
  return Value();
}

Value Machine::coerce(Value v, uint8_t type) {
  switch (type) {
    case kTypeInt: return Value::integer(to_int32(v));
    case kTypeUint: return Value::uinteger(to_uint32(v));
    // An Int already counts as a number and keeps its kind.
    case kTypeNumber: return v.is_number() ? v : Value::number(to_number(v));
    case kTypeBoolean: return Value::boolean(to_boolean(v));
    // Null and undefined both become null here, whereas to_string would turn them into the words
    // "null" and "undefined".
    case kTypeString: return v.is_nullish() ? Value::null() : Value::string(to_string(v));
    case kTypeObject: return v.is_undefined() ? Value::null() : v;
    // Types without a case leave the value as it is.
    default: return v;
  }
}

Str* Machine::type_of(Value v) {
  switch (v.kind) {
    case Kind::Undefined: return n.undefined;
    case Kind::Null: return n.object;
    case Kind::Boolean: return n.boolean;
    case Kind::Int: case Kind::Number: return n.number;
    case Kind::String: return n.string;
    case Kind::Object:
      if (v.o->otype == OType::Function) return n.function;
      if (v.o->otype == OType::Xml || v.o->otype == OType::XmlList) return n.xml;
      return n.object;
  }
  return n.object;
}

bool Machine::strict_equals(Value a, Value b) {
  // Int and Number are two storage forms of one script type, so they compare by value: Int 1
  // equals Number 1.0. NaN equals nothing, itself included.
  if (a.is_number() && b.is_number()) {
    if (a.kind == Kind::Int && b.kind == Kind::Int) return a.i == b.i;
    return a.as_double() == b.as_double();
  }
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Undefined: case Kind::Null: return true;
    case Kind::Boolean: return a.b == b.b;
    // Comparing the pointers first saves comparing the text when both sides share one Str.
    case Kind::String: return a.s == b.s || a.s->text() == b.s->text();
    case Kind::Object:
      if (a.o == b.o) return true;
      // Separate namespace objects are equal when their URIs are.
      if (a.o->otype == OType::Namespace && b.o->otype == OType::Namespace)
        return static_cast<NamespaceObj*>(a.o)->ns->uri == static_cast<NamespaceObj*>(b.o)->ns->uri;
      if (a.o->otype == OType::Function && b.o->otype == OType::Function) {
        // Each read of a method makes a new closure; two closures of one
        // method over one receiver are the same function.
        auto* f = static_cast<Function*>(a.o);
        auto* g = static_cast<Function*>(b.o);
        return f->bound && g->bound && f->method == g->method && f->bound_this.is_object() &&
               g->bound_this.is_object() && f->bound_this.o == g->bound_this.o;
      }
      return false;
    default: return false;
  }
}

bool Machine::equals(Value a, Value b) {
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  if (a.kind == b.kind) return strict_equals(a, b);
  if (a.is_nullish() && b.is_nullish()) return true;
  // Null and undefined equal each other but nothing else, so null == 0 is false. Returning here
  // keeps them from being converted to numbers below.
  if (a.is_nullish() || b.is_nullish()) return false;
  if (a.is_number() && b.is_string()) return a.as_double() == to_number(b);
  if (a.is_string() && b.is_number()) return to_number(a) == b.as_double();
  // A boolean becomes 0 or 1 and the comparison starts again: true == "1" turns into 1 == "1" and
  // then 1 == 1.
  if (a.kind == Kind::Boolean) return equals(Value::integer(a.b ? 1 : 0), b);
  if (b.kind == Kind::Boolean) return equals(a, Value::integer(b.b ? 1 : 0));
  if (a.is_object() && !b.is_object()) {
    Value p = to_primitive(a, false);
    // If the conversion throws, the answer is false and the exception stays pending.
    return !thrown_ && equals(p, b);
  }
  if (b.is_object() && !a.is_object()) {
    Value p = to_primitive(b, false);
    return !thrown_ && equals(a, p);
  }
  return false;
}

// Returns 1 for less, 0 for not less and -1 when either side is NaN. Since -1 counts as true in
// C++, callers must compare the result and not use it as a bool. After an exception it is 0.
int Machine::less_than(Value a, Value b) {
  if (a.kind == Kind::Int && b.kind == Kind::Int) return a.i < b.i;
  Value pa = to_primitive(a, false);
  if (thrown_) return 0;
  Value pb = to_primitive(b, false);
  if (thrown_) return 0;
  // Two strings compare by code unit, not as numbers, so "10" is less than "9".
  if (pa.is_string() && pb.is_string()) return pa.s->text() < pb.s->text();
  double x = to_number(pa), y = to_number(pb);
  if (std::isnan(x) || std::isnan(y)) return -1;
  return x < y;
}

Value Machine::add(Value a, Value b) {
  if (a.kind == Kind::Int && b.kind == Kind::Int) {
    // Adding in 64 bits avoids signed overflow; a sum outside int32_t becomes a Number, as
    // 2147483647 + 1 does.
    int64_t r = static_cast<int64_t>(a.i) + b.i;
    if (r >= INT32_MIN && r <= INT32_MAX) return Value::integer(static_cast<int32_t>(r));
    return Value::number(static_cast<double>(r));
  }
  if (a.is_number() && b.is_number()) return Value::number(a.as_double() + b.as_double());
  if (a.is_string() && b.is_string()) return Value::string(concat(a.s, b.s));
  // The left side is converted fully before the right, because script can observe the order.
  Value pa = to_primitive(a, false);
  if (thrown_) return Value();
  Value pb = to_primitive(b, false);
  if (thrown_) return Value();
  // One string is enough to make this a concatenation, so 1 + "2" gives "12". Without one both
  // sides become numbers: null + 1 is 1 and undefined + 1 is NaN.
  if (pa.is_string() || pb.is_string()) {
    Str* sa = to_string(pa);
    Str* sb = to_string(pb);
    return Value::string(concat(sa, sb));
  }
  return Value::number(to_number(pa) + to_number(pb));
}

}  // namespace brelvin::avm2
