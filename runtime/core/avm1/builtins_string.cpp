// String. Indexes count characters, not bytes.
#include <cmath>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

// The characters of a string, decoded once per call.
std::vector<uint32_t> chars_of(std::string_view s) {
  std::vector<uint32_t> out;
  // The loop has no step of its own: utf8_decode_at moves pos forward through its reference.
  for (size_t pos = 0; pos < s.size();) out.push_back(utf8_decode_at(s, pos));
  return out;
}

// Takes the half-open range [from, to). An end past the last character is cut off, and from >= to
// gives an empty string.
std::string text_of(const std::vector<uint32_t>& c, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < c.size(); ++i) utf8_append(out, c[i]);
  return out;
}

// Lets the methods work on a plain string as well as on a wrapper made by string_construct, whose
// text is in `primitive`.
std::string self_text(Machine& m, const Value& self) { return m.to_string(self_primitive(m, self)); }

// A missing or undefined argument gives dflt, NaN gives 0, and fractions are cut toward zero, so
// -1.7 becomes -1. The result stays a double so that negative, huge and infinite values reach the
// caller's range check intact.
double int_arg(Machine& m, const Value* args, int argc, int i, double dflt) {
  if (i >= argc || args[i].is_undefined()) return dflt;
  double n = m.to_number(args[i]);
  return std::isnan(n) ? 0 : std::trunc(n);
}

// Compares before converting, because casting a double outside the range of size_t is undefined.
// NaN would pass both tests, so callers send values that went through int_arg.
size_t clamp(double n, size_t len) { return n < 0 ? 0 : n > double(len) ? len : size_t(n); }

// String() without arguments is empty; an explicit undefined is still converted to text.
Value string_call(Machine& m, Value, const Value* args, int argc) {
  return argc ? Value::string(m.to_str(args[0])) : m.text("");
}

// With `new`, the same conversion result is put into a wrapper object instead of being returned as
// a primitive.
Value string_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.string);
  o->primitive = string_call(m, Value(), args, argc);
  return Value::object(o);
}

Value string_value_of(Machine& m, Value self, const Value*, int) {
  return m.text(self_text(m, self));
}

Value string_char_at(Machine& m, Value self, const Value* args, int argc) {
  auto c = chars_of(self_text(m, self));
  double i = int_arg(m, args, argc, 0, 0);
  // The test is made on the double, before any cast to size_t. Negative indexes do not count from
  // the end here.
  if (i < 0 || i >= double(c.size())) return m.text("");
  return m.text(text_of(c, size_t(i), size_t(i) + 1));
}

Value string_char_code_at(Machine& m, Value self, const Value* args, int argc) {
  auto c = chars_of(self_text(m, self));
  double i = int_arg(m, args, argc, 0, 0);
  // Out of range gives NaN, where charAt gives an empty string.
  if (i < 0 || i >= double(c.size())) return Value::number(std::nan(""));
  return Value::number(c[size_t(i)]);
}

Value string_concat(Machine& m, Value self, const Value* args, int argc) {
  std::string s = self_text(m, self);
  for (int i = 0; i < argc; ++i) s += m.to_string(args[i]);
  return m.text(s);
}

// Character index of a byte offset.
size_t char_index(std::string_view s, size_t byte) { return utf8_length(s.substr(0, byte)); }

// Searches in bytes but takes and returns character indexes, so both ends are converted. In
// "héllo", "l" is found at byte 3; the bytes before it hold two characters, so the answer is 2.
Value string_index_of(Machine& m, Value self, const Value* args, int argc) {
  std::string s = self_text(m, self);
  std::string needle = m.to_string(arg(args, argc, 0));
  // The byte count is never less than the character count, so this clamp cannot cut a valid
  // character index.
  size_t from = utf8_offset(s, clamp(int_arg(m, args, argc, 1, 0), s.size()));
  size_t at = s.find(needle, from);
  return Value::number(at == std::string::npos ? -1 : double(char_index(s, at)));
}

Value string_last_index_of(Machine& m, Value self, const Value* args, int argc) {
  std::string s = self_text(m, self);
  std::string needle = m.to_string(arg(args, argc, 0));
  // The start is the last place where a match may begin: "abcabc" with "abc" and 2 gives 0. With
  // no second argument npos lets rfind consider the whole string.
  size_t from = argc > 1 ? utf8_offset(s, clamp(int_arg(m, args, argc, 1, 0), s.size()))
                         : std::string::npos;
  size_t at = s.rfind(needle, from);
  return Value::number(at == std::string::npos ? -1 : double(char_index(s, at)));
}

// Negative positions count from the end: for "hello", slice(-3, -1) becomes 2 and 4 and gives
// "ll". Positions that cross give an empty string and are not swapped.
Value string_slice(Machine& m, Value self, const Value* args, int argc) {
  auto c = chars_of(self_text(m, self));
  double len = double(c.size());
  double a = int_arg(m, args, argc, 0, 0), b = int_arg(m, args, argc, 1, len);
  if (a < 0) a += len;
  if (b < 0) b += len;
  size_t from = clamp(a, c.size()), to = clamp(b, c.size());
  return m.text(from < to ? text_of(c, from, to) : "");
}

// Unlike slice, negative positions become 0 and crossed ones are swapped: for "hello",
// substring(3, -1) becomes 3 and 0, then 0 and 3, and gives "hel".
Value string_substring(Machine& m, Value self, const Value* args, int argc) {
  auto c = chars_of(self_text(m, self));
  size_t from = clamp(int_arg(m, args, argc, 0, 0), c.size());
  size_t to = clamp(int_arg(m, args, argc, 1, double(c.size())), c.size());
  if (from > to) std::swap(from, to);
  return m.text(text_of(c, from, to));
}

Value string_substr(Machine& m, Value self, const Value* args, int argc) {
  auto c = chars_of(self_text(m, self));
  double len = double(c.size());
  double a = int_arg(m, args, argc, 0, 0);
  // The start must be settled before the default length len - a is worked out. For "hello",
  // substr(-3, 2) starts at 2 and ends at 4, giving "ll".
  if (a < 0) a = std::max(0.0, a + len);
  double n = int_arg(m, args, argc, 1, len - a);
  size_t from = clamp(a, c.size());
  // A negative length counts as 0 and gives an empty string.
  size_t to = clamp(a + std::max(0.0, n), c.size());
  return m.text(text_of(c, from, to));
}

Value string_split(Machine& m, Value self, const Value* args, int argc) {
  std::string s = self_text(m, self);
  Array* out = m.new_array();
  const Value& sep_v = arg(args, argc, 0);
  // The default, 2^32 - 1, is in effect no limit. Pieces past the limit are still cut but dropped
  // by `add`.
  double limit = argc > 1 && !args[1].is_undefined() ? m.to_number(args[1]) : 4294967295.0;
  if (sep_v.is_undefined()) {
    out->items.push_back(m.text(s));
    return Value::object(out);
  }
  std::string sep = m.to_string(sep_v);
  auto add = [&](std::string piece) {
    if (double(out->items.size()) < limit) out->items.push_back(m.text(piece));
  };
  // Needs its own path: find would match an empty separator at `start` each time and the loop
  // below would never move on. An empty string gives an empty array here.
  if (sep.empty()) {
    auto c = chars_of(s);
    for (size_t i = 0; i < c.size(); ++i) add(text_of(c, i, i + 1));
    return Value::object(out);
  }
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string::npos) break;
    add(s.substr(start, at - start));
    start = at + sep.size();
  }
  // The rest after the last separator is a piece even when empty, so "a,b," split at "," gives
  // "a", "b" and "".
  add(s.substr(start));
  return Value::object(out);
}

// Upper and lower forms lie 32 apart, so é (0xE9) becomes É (0xC9). The signs ÷ (0xF7) and ×
// (0xD7) lie inside the letter ranges and are left out. ß and ÿ have no such partner in Latin-1
// and stay as they are.
Value change_case(Machine& m, const Value& self, bool upper) {
  auto c = chars_of(self_text(m, self));
  for (uint32_t& ch : c) {
    // ASCII and Latin-1 letters; other scripts keep their case.
    if (upper && ((ch >= 'a' && ch <= 'z') || (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7))) ch -= 32;
    else if (!upper && ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))) ch += 32;
  }
  return m.text(text_of(c, 0, c.size()));
}

Value string_upper(Machine& m, Value self, const Value*, int) { return change_case(m, self, true); }
Value string_lower(Machine& m, Value self, const Value*, int) { return change_case(m, self, false); }

Value string_from_char_code(Machine& m, Value, const Value* args, int argc) {
  std::string s;
  for (int i = 0; i < argc; ++i) {
    // Codes wrap to 16 bits, so 65601 (0x10041) gives "A". A code that ends up as 0 adds nothing
    // to the string.
    uint32_t code = to_uint32(m.to_number(args[i])) & 0xFFFF;
    if (code) utf8_append(s, code);
  }
  return m.text(s);
}

}  // namespace

void install_string(Machine& m) {
  Object* sp = m.protos.string;
  // string_call serves String(x) and returns a primitive; string_construct serves `new String(x)`.
  Function* string = define_class(m, m.global, "String", string_call, string_construct, sp);
  m.define_native(string, "fromCharCode", string_from_char_code);
  m.define_native(sp, "toString", string_value_of);
  m.define_native(sp, "valueOf", string_value_of);
  m.define_native(sp, "charAt", string_char_at);
  m.define_native(sp, "charCodeAt", string_char_code_at);
  m.define_native(sp, "concat", string_concat);
  m.define_native(sp, "indexOf", string_index_of);
  m.define_native(sp, "lastIndexOf", string_last_index_of);
  m.define_native(sp, "slice", string_slice);
  m.define_native(sp, "substring", string_substring);
  m.define_native(sp, "substr", string_substr);
  m.define_native(sp, "split", string_split);
  m.define_native(sp, "toUpperCase", string_upper);
  m.define_native(sp, "toLowerCase", string_lower);
}

}  // namespace brelvin::avm1
