/*
 * Converts script values to text, numbers and booleans, and walks and builds the UTF-8 text that
 * strings are stored in. primitive_to_number and to_boolean both read strings through
 * string_to_number, and all three take the SWF version because the rules changed between versions.
 * Length and offset both step with utf8_decode_at, so they agree on what one character is, even in
 * malformed text. A Str works out its length and its name data on demand and keeps them, which
 * relies on its text not changing afterwards.
 */
#include "avm1/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "avm1/object.h"

namespace brelvin::avm1 {

size_t Str::length() const {
  // The largest size_t stands for "not counted yet", so the text is scanned only on the first
  // call.
  if (length_ == size_t(-1)) length_ = utf8_length(text_);
  return length_;
}

// FNV-1a over the bytes with A to Z lowered, so "Foo" and "foo" hash alike and one hash serves
// lookups with and without case. Equal hashes therefore do not prove equal names. Bytes outside
// ASCII are hashed unchanged.
uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    h = (h ^ uint8_t(c)) * 16777619u;
  }
  return h;
}

bool has_path_syntax(std::string_view name) {
  for (char c : name)
    if (c == '/' || c == ':' || c == '.') return true;
  return false;
}

void Str::learn_name() const {
  hash_ = avm1::name_hash(text_);
  // kKnown records that both the hash and the path flag are filled in, so the two must be set
  // together.
  info_ = uint8_t(kKnown | (avm1::has_path_syntax(text_) ? kPath : 0));
}

void Value::trace(Tracer& t) const {
  // Strings and objects are the only kinds that point to heap cells; the others have nothing to
  // mark.
  if (kind == Kind::String) t.mark(s);
  else if (kind == Kind::Object) t.mark(reinterpret_cast<Cell*>(o));
}

std::string number_to_string(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
  // Also true for negative zero, which therefore prints without a sign.
  if (n == 0) return "0";
  // From 1e15 on, %.15g switches to an exponent, so the limit has to stay here: 1e15 itself is
  // written as 1e+15.
  if (n == std::floor(n) && std::fabs(n) < 1e15) {  // what %.15g writes for these
    char digits[24];
    return std::string(integer_text(int64_t(n), digits));
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", n);
  // The C library pads the exponent to two digits; the player does not.
  std::string s = buf;
  size_t e = s.find('e');
  if (e != std::string::npos) {
    // Skips the e and the sign, then drops leading zeros but keeps the last digit: 1e-07 becomes
    // 1e-7.
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  return s;
}

std::string number_to_radix(double n, int radix) {
  if (radix < 2 || radix > 36 || radix == 10) return number_to_string(n);
  if (!std::isfinite(n)) return "0";
  // Drops the fraction and wraps to 32 bits, so 255.9 in radix 16 gives ff.
  int32_t v = to_int32(n);
  bool negative = v < 0;
  // Negated in 64 bits, because the lowest int32 has no positive counterpart in 32.
  uint64_t m = negative ? uint64_t(-int64_t(v)) : uint64_t(v);
  std::string out;
  // The body runs at least once, so zero still yields the digit 0.
  do {
    int d = int(m % uint64_t(radix));
    out.insert(out.begin(), char(d < 10 ? '0' + d : 'a' + d - 10));
    m /= uint64_t(radix);
  } while (m);
  if (negative) out.insert(out.begin(), '-');
  return out;
}

static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

double string_to_number(std::string_view s, int swf_version) {
  // Text that is not a number counts as 0 up to SWF 4 and as NaN from SWF 5 on. Blank text is
  // treated the same way.
  const double invalid = swf_version <= 4 ? 0.0 : std::nan("");
  size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  if (a == b) return invalid;
  std::string t(s.substr(a, b - a));
  // A bare 0x is too short for this branch and is refused below for its x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    char* end = nullptr;
    long long v = std::strtoll(t.c_str() + 2, &end, 16);
    return *end ? invalid : double(v);
  }
  if (t == "Infinity" || t == "+Infinity") return INFINITY;
  if (t == "-Infinity") return -INFINITY;
  // strtod accepts forms the player does not ("inf", "nan", hex floats).
  for (char c : t) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return invalid;
  }
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Text left over means it was not one number: 1.5-2 passes the character check, but strtod stops
  // at the minus sign.
  return *end ? invalid : v;
}

double primitive_to_number(const Value& v, int swf_version) {
  switch (v.kind) {
    case Kind::Undefined:
    case Kind::Null: return swf_version >= 7 ? std::nan("") : 0.0;
    case Kind::Boolean: return v.b ? 1.0 : 0.0;
    case Kind::Number: return v.n;
    case Kind::String: return string_to_number(v.s->view(), swf_version);
    // No script method is run here, so a caller that wants an object's own value has to convert it
    // to a primitive first.
    case Kind::Object: return std::nan("");
  }
  return 0;
}

bool to_boolean(const Value& v, int swf_version) {
  switch (v.kind) {
    case Kind::Undefined:
    case Kind::Null: return false;
    case Kind::Boolean: return v.b;
    case Kind::Number: return !(v.n == 0 || std::isnan(v.n));
    case Kind::String: {
      // Before SWF 7 a string is true when it reads as a non-zero number.
      if (swf_version >= 7) return !v.s->text().empty();
      // Text that is no number comes back as 0 or NaN, both false. So "hello" and "0" are false in
      // SWF 6 and true in SWF 7.
      double n = string_to_number(v.s->view(), swf_version);
      return !(n == 0 || std::isnan(n));
    }
    case Kind::Object: return true;
  }
  return false;
}

// pos must be inside s. It moves on by at least one byte and never past the end, so loops over
// malformed text still finish. The bytes E2 82 AC give 2, then 0x82, then 0x20AC, and pos advances
// by 3.
uint32_t utf8_decode_at(std::string_view s, size_t& pos) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (c >= 0xF8) extra = 0;
  // A sequence cut off by the end of the text is not decoded; its lead byte is returned as a
  // character of its own.
  if (extra && pos + size_t(extra) >= s.size()) extra = 0;
  uint32_t code = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
  for (int i = 1; i <= extra; ++i) {
    unsigned char k = static_cast<unsigned char>(s[pos + size_t(i)]);
    // Not a continuation byte: the lead byte stands alone and only it is consumed, so the byte
    // that broke the sequence is decoded next.
    if ((k & 0xC0) != 0x80) {
      ++pos;
      return c;
    }
    code = code << 6 | (k & 0x3F);
  }
  pos += size_t(extra) + 1;
  return code;
}

size_t utf8_length(std::string_view s) {
  size_t ascii = 0;
  while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
  // In pure ASCII every byte is one character, so nothing needs decoding.
  if (ascii == s.size()) return ascii;
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) utf8_decode_at(s, pos);
  return n;
}

// Turns a character index into a byte offset; an index past the end gives s.size(). In a text
// starting with a two-byte character, index 1 is offset 2.
size_t utf8_offset(std::string_view s, size_t index) {
  size_t pos = 0;
  for (size_t i = 0; i < index && pos < s.size(); ++i) utf8_decode_at(s, pos);
  return pos;
}

// The lead byte carries the top bits and each following byte six more: 0x20AC is written as E2 82
// AC, which utf8_decode_at reads back.
void utf8_append(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | code >> 12);
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | code >> 18);
    out += char(0x80 | (code >> 12 & 0x3F));
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace brelvin::avm1
