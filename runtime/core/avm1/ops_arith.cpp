// Arithmetic, comparison, logic, strings and conversions.
#include <cmath>

#include "avm1/ops.h"

namespace brelvin::avm1::ops {

namespace {

// SWF 4 had no booleans: its comparisons and logic push 1 or 0.
void push_bool(Machine& m, bool v) {
  if (m.version() < 5) m.push(Value::number(v ? 1 : 0));
  else m.push(Value::boolean(v));
}

struct Operands2 {
  Value a, b;  // a was on top
};
// The right operand was pushed last, so it comes off first as a and the left one is b: for 5 - 2,
// b is 5 and a is 2. The handlers below therefore read b before a.
Operands2 pop2(Machine& m) {
  Operands2 o;
  o.a = m.pop();
  o.b = m.pop();
  return o;
}

double num(Machine& m, const Value& v) { return v.is_number() ? v.n : m.to_number(v); }

// From SWF 6 text is UTF-8 and the string actions count characters; before,
// they count bytes and the MB actions count characters.
bool counts_characters(Machine& m) { return m.version() >= 6; }

// Positions count from 1, so "hello" with index 2 and count 3 gives "ell". An index that is not a
// number means 1, and such a count means 0.
std::string extract(std::string_view s, double index1, double count, bool chars) {
  if (std::isnan(index1)) index1 = 1;
  if (std::isnan(count)) count = 0;
  long start = saturate<long>(index1) - 1;
  // Index 0 and negative ones also start at the first character.
  if (start < 0) start = 0;
  // A negative count asks for the rest of the string. Large counts are capped before the
  // conversion, so that the double fits into a long.
  long n = count < 0 ? long(1) << 30 : long(std::min(count, double(1 << 30)));
  if (!chars) {
    // std::string_view::substr throws when the start lies past the end, so that case has to leave
    // first.
    if (size_t(start) >= s.size()) return {};
    return std::string(s.substr(size_t(start), size_t(n)));
  }
  // Character counts are turned into byte offsets, first for the start and then for the length
  // measured from there. Cutting at such offsets keeps a multi-byte character whole.
  size_t from = utf8_offset(s, size_t(start));
  std::string_view rest = s.substr(from);
  size_t to = utf8_offset(rest, size_t(n));
  return std::string(rest.substr(0, to));
}

}  // namespace

void Add(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(num(m, o.b) + num(m, o.a)));
}

void Subtract(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(num(m, o.b) - num(m, o.a)));
}

void Multiply(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(num(m, o.b) * num(m, o.a)));
}

void Divide(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  double d = num(m, o.a), n = num(m, o.b);
  // Before SWF 5 a zero divisor yields this text in place of a number; later versions follow
  // floating point, where 1/0 is Infinity and 0/0 is NaN.
  if (d == 0 && m.version() < 5) {
    m.push(m.text("#ERROR#"));
    return;
  }
  m.push(Value::number(n / d));
}

void Modulo(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // The result of fmod takes the sign of the left operand, so -7 and 3 give -1, and a zero divisor
  // gives NaN.
  m.push(Value::number(std::fmod(num(m, o.b), num(m, o.a))));
}

void Equals(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // Both sides are compared as numbers, whatever their type, and NaN equals nothing, itself
  // included. StringEquals is the action that compares text.
  push_bool(m, num(m, o.b) == num(m, o.a));
}

void Less(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  push_bool(m, num(m, o.b) < num(m, o.a));
}

void And(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // Both values have already left the stack, so the short circuit skips only a conversion, never a
  // pop.
  push_bool(m, m.to_bool(o.b) && m.to_bool(o.a));
}

void Or(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  push_bool(m, m.to_bool(o.b) || m.to_bool(o.a));
}

void Not(Machine& m, Frame&, const Insn&) { push_bool(m, !m.to_bool(m.pop())); }

void StringEquals(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  push_bool(m, m.to_string(o.b) == m.to_string(o.a));
}

void StringLess(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // Text is ordered by byte value, not by alphabet: "Z" comes before "a".
  push_bool(m, m.to_string(o.b) < m.to_string(o.a));
}

void StringGreater(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  push_bool(m, m.to_string(o.b) > m.to_string(o.a));
}

void StringLength(Machine& m, Frame&, const Insn&) {
  std::string s = m.to_string(m.pop());
  // A character stored in two UTF-8 bytes counts as 1 from SWF 6 on and as 2 before.
  m.push(Value::number(double(counts_characters(m) ? utf8_length(s) : s.size())));
}

void MBStringLength(Machine& m, Frame&, const Insn&) {
  std::string s = m.to_string(m.pop());
  m.push(Value::number(double(utf8_length(s))));
}

void StringAdd(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(m.text(m.to_string(o.b) + m.to_string(o.a)));
}

void StringExtract(Machine& m, Frame&, const Insn&) {
  // Operands come off in reverse order of pushing: the count, the index, then the string.
  double count = m.to_number(m.pop());
  double index = m.to_number(m.pop());
  std::string s = m.to_string(m.pop());
  m.push(m.text(extract(s, index, count, counts_characters(m))));
}

void MBStringExtract(Machine& m, Frame&, const Insn&) {
  double count = m.to_number(m.pop());
  double index = m.to_number(m.pop());
  std::string s = m.to_string(m.pop());
  m.push(m.text(extract(s, index, count, true)));
}

void ToInteger(Machine& m, Frame&, const Insn&) {
  double n = m.to_number(m.pop());
  // Truncation goes toward zero, so -2.7 becomes -2, not -3.
  m.push(Value::number(std::isnan(n) ? 0 : std::trunc(n)));
}

void CharToAscii(Machine& m, Frame&, const Insn&) {
  std::string s = m.to_string(m.pop());
  if (s.empty()) {
    m.push(Value::number(0));
    return;
  }
  size_t pos = 0;
  // The cast to uint8_t keeps a high byte positive where char is signed: byte 0xE9 gives 233.
  m.push(Value::number(counts_characters(m) ? utf8_decode_at(s, pos) : uint8_t(s[0])));
}

void MBCharToAscii(Machine& m, Frame&, const Insn&) {
  std::string s = m.to_string(m.pop());
  size_t pos = 0;
  m.push(Value::number(s.empty() ? 0 : utf8_decode_at(s, pos)));
}

void AsciiToChar(Machine& m, Frame&, const Insn&) {
  uint32_t code = to_uint32(m.to_number(m.pop()));
  std::string s;
  // Codes wrap instead of failing. Before SWF 6 only the low byte counts, so 321 gives the same
  // character as 65.
  if (counts_characters(m)) utf8_append(s, code & 0xFFFF);
  else s.push_back(char(code & 0xFF));
  m.push(m.text(s));
}

void MBAsciiToChar(Machine& m, Frame&, const Insn&) {
  uint32_t code = to_uint32(m.to_number(m.pop()));
  std::string s;
  // The wider mask lets codes above 0xFFFF through, which AsciiToChar cuts off.
  utf8_append(s, code & 0x1FFFFF);
  m.push(m.text(s));
}

void Add2(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  if (o.a.is_number() && o.b.is_number()) {
    m.push(Value::number(o.b.n + o.a.n));
    return;
  }
  Value a = m.to_primitive(o.a, false, true), b = m.to_primitive(o.b, false, true);
  // One string among the two primitives is enough to join them as text, left operand first: "1"
  // and 2 give "12". Without a string both are added as numbers.
  if (a.is_string() || b.is_string()) {
    m.push(Value::string(m.concat(m.to_str(b), m.to_str(a))));
  } else {
    m.push(Value::number(m.to_number(b) + m.to_number(a)));
  }
}

void Less2(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  if (o.a.is_number() && o.b.is_number()) {
    // A comparison with NaN has no answer and pushes undefined, not false.
    if (std::isnan(o.a.n) || std::isnan(o.b.n)) m.push(Value());
    else m.push(Value::boolean(o.b.n < o.a.n));
    return;
  }
  m.push(m.less_than(o.b, o.a));
}

void Greater(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // Greater is less-than with the operands swapped. Unlike Less2, it turns an undefined answer
  // into false.
  Value r = m.less_than(o.a, o.b);
  m.push(r.is_undefined() ? Value::boolean(false) : r);
}

void Equals2(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::boolean(m.equals(o.b, o.a)));
}

void StrictEquals(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::boolean(Machine::strict_equals(o.b, o.a)));
}

void BitAnd(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(double(m.to_int(o.b) & m.to_int(o.a))));
}

void BitOr(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(double(m.to_int(o.b) | m.to_int(o.a))));
}

void BitXor(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  m.push(Value::number(double(m.to_int(o.b) ^ m.to_int(o.a))));
}

void BitLShift(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // The shift is done unsigned so that bits may move into the sign position: 1 shifted by 31 gives
  // -2147483648. Only the low five bits of the count matter, so 33 shifts by 1.
  uint32_t shifted = uint32_t(m.to_int(o.b)) << (m.to_int(o.a) & 31);
  m.push(Value::number(double(int32_t(shifted))));
}

void BitRShift(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // The signed value keeps its sign while shifting: -8 by 1 gives -4.
  m.push(Value::number(double(m.to_int(o.b) >> (m.to_int(o.a) & 31))));
}

void BitURShift(Machine& m, Frame&, const Insn&) {
  auto o = pop2(m);
  // Here the value is taken as unsigned, so -1 shifted by 0 gives 4294967295, which a double holds
  // exactly.
  m.push(Value::number(double(uint32_t(m.to_int(o.b)) >> (m.to_int(o.a) & 31))));
}

void Increment(Machine& m, Frame&, const Insn&) {
  Value v = m.pop();
  // This adds numerically even for text: "5" becomes 6, where Add2 would join the two.
  m.push(Value::number(num(m, v) + 1));
}

void Decrement(Machine& m, Frame&, const Insn&) {
  Value v = m.pop();
  m.push(Value::number(num(m, v) - 1));
}

void ToNumber(Machine& m, Frame&, const Insn&) { m.push(Value::number(m.to_number(m.pop()))); }

void ToString(Machine& m, Frame&, const Insn&) { m.push(Value::string(m.to_str(m.pop()))); }

void TypeOf(Machine& m, Frame&, const Insn&) { m.push(m.text(m.type_of(m.pop()))); }

}  // namespace brelvin::avm1::ops
