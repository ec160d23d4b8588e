// Conversions from double to integers with every input defined: scripts hand
// the runtime NaN, infinities and values far outside any integer type, and a
// plain cast of those is undefined behaviour in C++.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace brelvin {

// ECMAScript ToUint32: truncate, then modulo 2^32; NaN and infinities are 0.
inline uint32_t to_uint32(double d) {
  if (d >= 0 && d < 4294967296.0) return static_cast<uint32_t>(d);  // the common case, exact
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

// ECMAScript ToInt32: ToUint32 read as two's complement.
inline int32_t to_int32(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);  // truncates, as ToInt32 does
  return static_cast<int32_t>(to_uint32(d));
}

// Truncates toward zero and clamps to Int's range; NaN is 0.
template <class Int>
Int saturate(double d) {
  static_assert(std::is_integral_v<Int>);
  if (std::isnan(d)) return 0;
  // The bounds as doubles: the maximum of a 64-bit type rounds up to 2^63 or
  // 2^64, so "at or above" is the test.
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (d <= lo) return std::numeric_limits<Int>::min();
  if (d >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(d);
}

// The floor, the ceiling and the nearest integer, each saturated.
template <class Int>
Int saturate_floor(double d) { return saturate<Int>(std::floor(d)); }
template <class Int>
Int saturate_ceil(double d) { return saturate<Int>(std::ceil(d)); }
template <class Int>
Int saturate_round(double d) { return saturate<Int>(std::round(d)); }

// An index or count into something of `size` elements: NaN and negatives are
// 0, anything past the end is `size`.
inline size_t clamp_index(double d, size_t size) {
  if (!(d > 0)) return 0;
  return d >= static_cast<double>(size) ? size : static_cast<size_t>(d);
}

// The decimal digits of an integer as printf's "%lld" writes them, without
// printf (number to text is the busiest conversion of string-building
// scripts). Writes into `buf` and returns the text.
inline std::string_view integer_text(int64_t v, char (&buf)[24]) {
  char* end = buf + sizeof buf;
  char* p = end;
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  if (v < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(end - p));
}

}  // namespace brelvin
