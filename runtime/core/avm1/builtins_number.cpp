// Number, Boolean, Math and the global functions.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

// A call without arguments gives 0, while an argument of undefined still goes through to_number.
// number_construct uses this too, so Number(x) and new Number(x) convert alike.
Value number_call(Machine& m, Value, const Value* args, int argc) {
  return Value::number(argc ? m.to_number(args[0]) : 0);
}

// The converted number sits in the wrapper's primitive field, where self_primitive finds it again
// for toString and valueOf.
Value number_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.number);
  o->primitive = number_call(m, Value(), args, argc);
  return Value::object(o);
}

// Works on a wrapper and on a plain number, since self_primitive unwraps only objects. Radix is 10
// when no argument is given; otherwise it goes to number_to_radix unchecked here.
Value number_to_string_fn(Machine& m, Value self, const Value* args, int argc) {
  Value p = self_primitive(m, self);
  double n = p.is_number() ? p.n : m.to_number(p);
  int radix = argc ? m.to_int(args[0]) : 10;
  return m.text(number_to_radix(n, radix));
}

Value number_value_of(Machine& m, Value self, const Value*, int) {
  Value p = self_primitive(m, self);
  return Value::number(p.is_number() ? p.n : m.to_number(p));
}

// The argc test comes first, so args[0] is not read when there are no arguments; the result is
// then false.
Value boolean_call(Machine& m, Value, const Value* args, int argc) {
  return Value::boolean(argc && m.to_bool(args[0]));
}

Value boolean_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.boolean);
  o->primitive = boolean_call(m, Value(), args, argc);
  return Value::object(o);
}

Value boolean_to_string(Machine& m, Value self, const Value*, int) {
  return m.text(m.to_bool(self_primitive(m, self)) ? "true" : "false");
}

Value boolean_value_of(Machine& m, Value self, const Value*, int) {
  return Value::boolean(m.to_bool(self_primitive(m, self)));
}

// A missing argument counts as NaN, so Math.abs() gives NaN, isNaN() gives true and isFinite()
// gives false.
double num_arg(Machine& m, const Value* args, int argc, int i) {
  return i < argc ? m.to_number(args[i]) : std::nan("");
}

// Defines math_<name>, with expr evaluated while x holds the first argument. The function can be
// reached by scripts only once it is also listed in the fns table of install_number.
#define MATH1(name, expr)                                              \
  Value math_##name(Machine& m, Value, const Value* args, int argc) { \
    double x = num_arg(m, args, argc, 0);                              \
    return Value::number(expr);                                        \
  }
// Rounding uses floor(x + 0.5), so halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round
// would give -3.
MATH1(abs, std::fabs(x))
MATH1(acos, std::acos(x))
MATH1(asin, std::asin(x))
MATH1(atan, std::atan(x))
MATH1(ceil, std::ceil(x))
MATH1(cos, std::cos(x))
MATH1(exp, std::exp(x))
MATH1(floor, std::floor(x))
MATH1(log, std::log(x))
MATH1(round, std::floor(x + 0.5))
MATH1(sin, std::sin(x))
MATH1(sqrt, std::sqrt(x))
MATH1(tan, std::tan(x))
#undef MATH1

Value math_atan2(Machine& m, Value, const Value* args, int argc) {
  return Value::number(std::atan2(num_arg(m, args, argc, 0), num_arg(m, args, argc, 1)));
}

Value math_pow(Machine& m, Value, const Value* args, int argc) {
  return Value::number(std::pow(num_arg(m, args, argc, 0), num_arg(m, args, argc, 1)));
}

// Starting from Infinity lets the first number replace it. NaN has to return at once: std::min(r,
// NaN) compares false and would keep r, hiding the NaN. Arguments after a NaN are not converted.
Value math_min(Machine& m, Value, const Value* args, int argc) {
  if (argc == 0) return Value::number(INFINITY);
  double r = INFINITY;
  for (int i = 0; i < argc; ++i) {
    double x = m.to_number(args[i]);
    if (std::isnan(x)) return Value::number(x);
    r = std::min(r, x);
  }
  return Value::number(r);
}

// Mirror of math_min, starting from -Infinity, with the same early return for NaN.
Value math_max(Machine& m, Value, const Value* args, int argc) {
  if (argc == 0) return Value::number(-INFINITY);
  double r = -INFINITY;
  for (int i = 0; i < argc; ++i) {
    double x = m.to_number(args[i]);
    if (std::isnan(x)) return Value::number(x);
    r = std::max(r, x);
  }
  return Value::number(r);
}

// Dividing by 2 to the 32nd keeps the result in 0 up to but not including 1: the largest draw,
// 4294967295, still falls just short.
Value math_random(Machine& m, Value, const Value*, int) {
  return Value::number(double(m.random_u32()) / 4294967296.0);
}

Value global_is_nan(Machine& m, Value, const Value* args, int argc) {
  return Value::boolean(std::isnan(num_arg(m, args, argc, 0)));
}

Value global_is_finite(Machine& m, Value, const Value* args, int argc) {
  return Value::boolean(std::isfinite(num_arg(m, args, argc, 0)));
}

// The 99 for a non-digit is above the highest radix, 36, so a single "less than radix" test
// rejects both foreign characters and digits too large for the base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

Value global_parse_int(Machine& m, Value, const Value* args, int argc) {
  std::string s = m.to_string(arg(args, argc, 0));
  // Radix 0 stands for "find it from the prefix", whether the argument is missing, undefined or 0.
  int radix = argc > 1 && !args[1].is_undefined() ? m.to_int(args[1]) : 0;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  // Either sign is consumed, but only '-' sets the flag. It is read before the prefix, so "-0x10"
  // gives -16.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  // "0x1F" is read in base 16 as 31 and "017" in base 8 as 15. "08" also turns octal, and stops at
  // the 8 with 0. A lone "0" has no following character and stays decimal.
  if (radix == 0) {
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
      radix = 16;
      i += 2;
    } else if (i + 1 < s.size() && s[i] == '0') {
      radix = 8;  // a leading zero meant octal to the player
    } else {
      radix = 10;
    }
  } else if (radix == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
  }
  // Tested after detection, so it can only fail for a radix the script passed, such as 1 or 37.
  if (radix < 2 || radix > 36) return Value::number(std::nan(""));
  // Summing in a double lets a long run of digits lose precision instead of overflowing an
  // integer.
  double v = 0;
  size_t start = i;
  for (; i < s.size() && digit_value(s[i]) < radix; ++i) v = v * radix + digit_value(s[i]);
  // No digit was consumed, as for "", "abc" in base 10, or "0x" with nothing after it.
  if (i == start) return Value::number(std::nan(""));
  return Value::number(negative ? -v : v);
}

// Scans the number's extent by hand before calling strtod, which would by itself also accept
// "inf", "nan" and hexadecimal. Here "0x10" ends after its first 0 and gives 0.
Value global_parse_float(Machine& m, Value, const Value* args, int argc) {
  std::string s = m.to_string(arg(args, argc, 0));
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  // The longest prefix that reads as a decimal number.
  size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers but "." and "-" are
  // NaN.
  size_t digits = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  }
  if (!digits) return Value::number(std::nan(""));
  // The exponent joins the prefix only if a digit follows it: "2e3x" gives 2000, while "1e+"
  // leaves j at the 'e' and gives 1.
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      j = k;
    }
  }
  return Value::number(std::strtod(s.substr(i, j - i).c_str(), nullptr));
}

// Encodes byte by byte, leaving only ASCII letters and digits as they are. The loop variable must
// be unsigned: a negative char would index outside hex. Byte 0xE9 becomes "%E9".
Value global_escape(Machine& m, Value, const Value* args, int argc) {
  static const char* hex = "0123456789ABCDEF";
  std::string s = m.to_string(arg(args, argc, 0)), out;
  for (unsigned char c : s) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return m.text(out);
}

Value global_unescape(Machine& m, Value, const Value* args, int argc) {
  std::string s = m.to_string(arg(args, argc, 0)), out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after the '%', in either case: "%41" gives 4 * 16 + 1 = 65, 'A'. An
    // incomplete or malformed sequence such as "%4" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() + 0 && digit_value(s[i + 1]) < 16 && digit_value(s[i + 2]) < 16) {
      out += char(digit_value(s[i + 1]) * 16 + digit_value(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return m.text(out);
}

}  // namespace

// Expects the prototype objects in m.protos to exist already; it fills them and hangs the
// constructors on the global object.
void install_number(Machine& m) {
  Object* np = m.protos.number;
  Function* number = define_class(m, m.global, "Number", number_call, number_construct, np);
  m.define(number, "MAX_VALUE", Value::number(std::numeric_limits<double>::max()), kDontEnum | kReadOnly);
  // The smallest positive double is the denormal, about 4.9e-324; numeric_limits::min() would give
  // the smallest normal one, about 2.2e-308.
  m.define(number, "MIN_VALUE", Value::number(std::numeric_limits<double>::denorm_min()), kDontEnum | kReadOnly);
  m.define(number, "NaN", Value::number(std::nan("")), kDontEnum | kReadOnly);
  m.define(number, "POSITIVE_INFINITY", Value::number(INFINITY), kDontEnum | kReadOnly);
  m.define(number, "NEGATIVE_INFINITY", Value::number(-INFINITY), kDontEnum | kReadOnly);
  m.define_native(np, "toString", number_to_string_fn);
  m.define_native(np, "valueOf", number_value_of);

  Object* bp = m.protos.boolean;
  define_class(m, m.global, "Boolean", boolean_call, boolean_construct, bp);
  m.define_native(bp, "toString", boolean_to_string);
  m.define_native(bp, "valueOf", boolean_value_of);

  // Math is a plain object holding functions and constants, with no constructor or prototype of
  // its own.
  Object* math = m.new_object();
  m.define(m.global, "Math", Value::object(math), kDontEnum);
  struct { const char* name; NativeFn fn; } fns[] = {
      {"abs", math_abs}, {"acos", math_acos}, {"asin", math_asin}, {"atan", math_atan},
      {"atan2", math_atan2}, {"ceil", math_ceil}, {"cos", math_cos}, {"exp", math_exp},
      {"floor", math_floor}, {"log", math_log}, {"max", math_max}, {"min", math_min},
      {"pow", math_pow}, {"random", math_random}, {"round", math_round}, {"sin", math_sin},
      {"sqrt", math_sqrt}, {"tan", math_tan},
  };
  for (auto& f : fns) m.define_native(math, f.name, f.fn);
  struct { const char* name; double v; } consts[] = {
      {"E", M_E}, {"LN10", M_LN10}, {"LN2", M_LN2}, {"LOG10E", M_LOG10E},
      {"LOG2E", M_LOG2E}, {"PI", M_PI}, {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2},
  };
  // These are marked kDontDelete as well, which the constants on Number are not.
  for (auto& c : consts) m.define(math, c.name, Value::number(c.v), kDontEnum | kReadOnly | kDontDelete);

  // Unlike Number.NaN, the global NaN and Infinity carry no kReadOnly flag.
  m.define(m.global, "NaN", Value::number(std::nan("")), kDontEnum);
  m.define(m.global, "Infinity", Value::number(INFINITY), kDontEnum);
  m.define_native(m.global, "isNaN", global_is_nan);
  m.define_native(m.global, "isFinite", global_is_finite);
  m.define_native(m.global, "parseInt", global_parse_int);
  m.define_native(m.global, "parseFloat", global_parse_float);
  m.define_native(m.global, "escape", global_escape);
  m.define_native(m.global, "unescape", global_unescape);
}

}  // namespace brelvin::avm1
