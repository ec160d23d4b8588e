// The one reader every SWF structure goes through. Reads past the end return
// zero and set a sticky error that callers check at structure boundaries, so a
// truncated tag can never index outside its bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.h"

namespace brelvin {

class Reader {
 public:
  Reader() = default;
  explicit Reader(ByteSpan bytes) : data_(bytes.data), size_(bytes.size) {}
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return error_ == nullptr; }
  const char* error() const { return error_ ? error_ : ""; }
  // Keeps the first error: later ones are usually consequences of it.
  void fail(const char* message) {
    if (!error_) error_ = message;
    pos_ = size_;
    bit_count_ = 0;
  }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool at_end() const { return pos_ >= size_; }
  ByteSpan rest() const { return {data_ + pos_, size_ - pos_}; }

  uint8_t u8() {
    align();
    if (!need(1)) return 0;
    return data_[pos_++];
  }
  uint16_t u16() {
    align();
    if (!need(2)) return 0;
    uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    align();
    if (!need(4)) return 0;
    uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                 uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int16_t s16() { return int16_t(u16()); }
  int32_t s32() { return int32_t(u32()); }
  // Variable-length unsigned integer of the bytecode formats: 7 bits per byte,
  // low first, at most five bytes.
  uint32_t encoded_u32() {
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
      uint8_t b = u8();
      v |= uint32_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
    }
    return v;
  }
  float f32() {
    uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double f64_le() {
    uint64_t lo = u32();
    uint64_t hi = u32();
    uint64_t bits = lo | hi << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // Big-endian integers and doubles, as the FLV container and AMF0 store them.
  uint32_t uint_be(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | u8();
    return v;
  }
  uint16_t u16_be() { return uint16_t(uint_be(2)); }
  uint32_t u24_be() { return uint_be(3); }
  uint32_t u32_be() { return uint_be(4); }
  double f64_be() {
    uint64_t bits = uint64_t(u32_be()) << 32;
    bits |= u32_be();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  // Signed 8.8 and 16.16 fixed point.
  double fixed8() { return s16() / 256.0; }
  double fixed16() { return s32() / 65536.0; }

  // Bit fields, most significant bit first, as the format packs them.
  uint32_t ub(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (bit_count_ == 0) {
        if (!need(1)) return 0;
        bit_buffer_ = data_[pos_++];
        bit_count_ = 8;
      }
      --bit_count_;
      v = (v << 1) | ((bit_buffer_ >> bit_count_) & 1);
    }
    return v;
  }
  int32_t sb(int n) {
    if (n <= 0) return 0;
    uint32_t v = ub(n);
    if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
    return int32_t(v);
  }
  // Signed 16.16 fixed point stored in n bits.
  double fb(int n) { return sb(n) / 65536.0; }
  bool flag() { return ub(1) != 0; }
  void align() { bit_count_ = 0; }

  // A NUL-terminated string; without a terminator the rest is taken and the
  // reader fails.
  std::string_view string() {
    align();
    const void* nul = pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
    if (!nul) {
      fail("unterminated string");
      return {};
    }
    size_t len = size_t(static_cast<const uint8_t*>(nul) - (data_ + pos_));
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
  }
  ByteSpan bytes(size_t n) {
    align();
    if (!need(n)) return {};
    ByteSpan s(data_ + pos_, n);
    pos_ += n;
    return s;
  }
  void skip(size_t n) { bytes(n); }
  // A reader over the same bytes at another position (clamped to the end).
  Reader from(size_t pos) const {
    Reader r(data_, size_);
    r.pos_ = pos < size_ ? pos : size_;
    return r;
  }
  // A reader over the next n bytes; this reader moves past them.
  Reader sub(size_t n) { return Reader(bytes(n)); }

 private:
  bool need(size_t n) {
    if (n > size_ - pos_) {
      fail("unexpected end of data");
      return false;
    }
    return true;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  const char* error_ = nullptr;
  uint8_t bit_buffer_ = 0;
  int bit_count_ = 0;
};

}  // namespace brelvin
