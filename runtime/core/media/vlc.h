// Variable-length code tables, decoded by one lookup on the longest code's
// width. Tables are written as the codec documents print them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bit_reader.h"

namespace brelvin::media {

struct VlcCode {
  uint16_t code;
  uint8_t length;  // 1..16
  int16_t value;
};

class VlcTable {
 public:
  VlcTable(const VlcCode* codes, size_t count) {
    for (size_t i = 0; i < count; ++i) bits_ = codes[i].length > bits_ ? codes[i].length : bits_;
    table_.assign(size_t(1) << bits_, Entry{0, 0});
    for (size_t i = 0; i < count; ++i) {
      int spare = bits_ - codes[i].length;
      size_t first = size_t(codes[i].code) << spare;
      for (size_t k = 0; k < (size_t(1) << spare); ++k) table_[first + k] = Entry{codes[i].value, codes[i].length};
    }
  }
  // The code's value, or -1 when no code starts with the next bits.
  int read(BitReader& in) const {
    const Entry& e = table_[in.peek(bits_)];
    if (e.length == 0) return -1;
    in.skip(e.length);
    return e.value;
  }

 private:
  struct Entry {
    int16_t value;
    uint8_t length;
  };
  int bits_ = 1;
  std::vector<Entry> table_;
};

}  // namespace brelvin::media
