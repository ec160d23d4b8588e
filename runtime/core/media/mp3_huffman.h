// Layer III Huffman tables as two-level lookups: one on the first kRootBits
// bits, then one sized for the longest code under that prefix.
#pragma once
#include <cstdint>
#include <vector>

#include "base/bit_reader.h"

namespace brelvin::media::mp3 {

class HuffmanTable {
 public:
  HuffmanTable() = default;
  HuffmanTable(const uint32_t* codes, int count, int linbits);
  bool empty() const { return root_.empty(); }
  int linbits() const { return linbits_; }
  // The next value. Every bit pattern is some codeword (the codes are
  // complete), so reading never fails; running off the end shows as the
  // reader's overrun.
  int read(BitReader& in) const {
    Entry e = root_[in.peek(kRootBits)];
    if (e.sub_bits == 0) {
      in.skip(e.length);
      return e.value;
    }
    in.skip(kRootBits);
    e = sub_[e.value + in.peek(e.sub_bits)];
    in.skip(e.length);
    return e.value;
  }

 private:
  static constexpr int kRootBits = 8;
  struct Entry {
    uint16_t value = 0;  // the value, or the subtable's offset
    uint8_t length = 0;  // bits the entry consumes
    uint8_t sub_bits = 0;
  };
  std::vector<Entry> root_, sub_;
  int linbits_ = 0;
};

// Tables 0-31 for pairs, 32 and 33 for quadruples, built on first use.
const HuffmanTable& huffman_table(int index);

}  // namespace brelvin::media::mp3
