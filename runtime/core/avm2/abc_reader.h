// Bounds-checked reader for ABC blocks. ABC has its own variable-length
// integers (u30, s32, s24), so it does not share the SWF tag reader; it keeps
// the same discipline: every read checks what remains, and an overrun sets a
// sticky error and yields zeros, which the parser checks at each structure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace brelvin::avm2 {

class AbcReader {
 public:
  AbcReader(const uint8_t* data, size_t size) : p_(data), end_(data + size), begin_(data) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; p_ = end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

  uint8_t u8() {
    if (p_ >= end_) { fail(); return 0; }
    return *p_++;
  }
  uint16_t u16() {
    uint16_t lo = u8();
    return static_cast<uint16_t>(lo | (u8() << 8));
  }
  int32_t s24() {
    uint32_t v = u8();
    v |= static_cast<uint32_t>(u8()) << 8;
    v |= static_cast<uint32_t>(u8()) << 16;
    if (v & 0x800000) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
  }
  // Up to five bytes of seven bits each; the fifth contributes four bits.
  uint32_t u32() {
    uint32_t result = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b = u8();
      result |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) break;
    }
    return result;
  }
  uint32_t u30() { return u32() & 0x3FFFFFFFu; }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  double d64() {
    if (remaining() < 8) { fail(); return 0; }
    double d;
    std::memcpy(&d, p_, 8);  // little-endian IEEE 754, as on every target we build
    p_ += 8;
    return d;
  }
  // A length-prefixed UTF-8 string.
  std::string string() {
    uint32_t n = u30();
    if (n > remaining()) { fail(); return {}; }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // A count from the file, refused when it exceeds `cap` or could not fit in
  // what remains given each entry takes at least `min_bytes`.
  uint32_t count(uint32_t cap, uint32_t min_bytes = 1) {
    uint32_t n = u30();
    if (n > cap || (min_bytes && static_cast<uint64_t>(n) * min_bytes > remaining())) {
      fail();
      return 0;
    }
    return n;
  }
  void skip(size_t n) {
    if (n > remaining()) { fail(); return; }
    p_ += n;
  }
  const uint8_t* here() const { return p_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  const uint8_t* begin_;
  bool ok_ = true;
};

}  // namespace brelvin::avm2
