// Most-significant-bit-first reader for codec payloads, faster than Reader's
// bit fields: it loads a 32-bit window per read. Reads past the end yield
// zero bits and mark the reader overrun, so a decoder checks once per packet
// instead of once per field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace brelvin {

class BitReader {
 public:
  BitReader() = default;
  explicit BitReader(ByteSpan bytes) : data_(bytes.data), size_(bytes.size) {}

  // n from 0 to 25 bits.
  uint32_t bits(int n) {
    if (n == 0) return 0;
    uint32_t v = peek(n);
    pos_ += size_t(n);
    return v;
  }
  uint32_t peek(int n) const {
    size_t byte = pos_ >> 3;
    uint32_t window;
    if (byte + 4 <= size_) {
      window = uint32_t(data_[byte]) << 24 | uint32_t(data_[byte + 1]) << 16 |
               uint32_t(data_[byte + 2]) << 8 | data_[byte + 3];
    } else {
      window = 0;
      for (size_t i = 0; i < 4; ++i) window = window << 8 | (byte + i < size_ ? data_[byte + i] : 0);
    }
    return (window << (pos_ & 7)) >> (32 - n);
  }
  int32_t signed_bits(int n) {
    uint32_t v = bits(n);
    return n > 0 && (v >> (n - 1)) ? int32_t(v | ~0u << n) : int32_t(v);
  }
  bool bit() { return bits(1) != 0; }
  void skip(size_t n) { pos_ += n; }

  size_t position() const { return pos_; }
  size_t bits_left() const { return overrun() ? 0 : size_ * 8 - pos_; }
  bool overrun() const { return pos_ > size_ * 8; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

}  // namespace brelvin
