/*
 * Expands packed code lists into lookup tables that are indexed with the next bits of the stream.
 * The constructor sizes the subtables first, then fills in the codes; huffman_table builds the
 * whole set once and hands out references that stay valid.
 */
#include "media/mp3_huffman.h"

#include <algorithm>

#include "media/mp3_tables.h"

namespace brelvin::media::mp3 {

HuffmanTable::HuffmanTable(const uint32_t* codes, int count, int linbits) : linbits_(linbits) {
  // A packed code holds its length in the top 5 bits, the codeword from bit 8 up and the value in
  // the low 8.
  auto length_of = [](uint32_t c) { return int(c >> 27); };
  auto code_of = [](uint32_t c) { return uint32_t(c >> 8 & 0x7ffff); };
  root_.assign(size_t(1) << kRootBits, Entry{});
  // Widest code under each root prefix, for the subtables' sizes.
  std::vector<int> widest(root_.size(), 0);
  for (int i = 0; i < count; ++i) {
    int length = length_of(codes[i]);
    if (length > kRootBits) {
      uint32_t prefix = code_of(codes[i]) >> (length - kRootBits);
      widest[prefix] = std::max(widest[prefix], length - kRootBits);
    }
  }
  for (size_t prefix = 0; prefix < root_.size(); ++prefix) {
    if (!widest[prefix]) continue;
    root_[prefix] = Entry{uint16_t(sub_.size()), kRootBits, uint8_t(widest[prefix])};
    sub_.resize(sub_.size() + (size_t(1) << widest[prefix]));
  }
  for (int i = 0; i < count; ++i) {
    int length = length_of(codes[i]);
    uint32_t code = code_of(codes[i]);
    uint16_t value = uint16_t(codes[i] & 0xff);
    if (length <= kRootBits) {
      int spare = kRootBits - length;
      // A short code fills each slot it prefixes: the 3-bit code 101 takes slots 0xA0 to 0xBF.
      for (uint32_t k = 0; k < (1u << spare); ++k) root_[(code << spare) + k] = Entry{value, uint8_t(length), 0};
      continue;
    }
    const Entry& parent = root_[code >> (length - kRootBits)];
    int rest = length - kRootBits, spare = parent.sub_bits - rest;
    uint32_t low = code & ((1u << rest) - 1);
    for (uint32_t k = 0; k < (1u << spare); ++k) sub_[parent.value + (low << spare) + k] = Entry{value, uint8_t(rest), 0};
  }
}

const HuffmanTable& huffman_table(int index) {
  static const std::vector<HuffmanTable> tables = [] {
    std::vector<HuffmanTable> t(34);
    for (int i = 0; i < 34; ++i) {
      const HuffmanSource& s = kHuffmanSources[i];
      // An index without codes keeps an empty table, which read_spectrum takes as a region of
      // zeros.
      if (s.codes) t[i] = HuffmanTable(s.codes, s.count, s.linbits);
    }
    return t;
  }();
  return tables[size_t(index)];
}

}  // namespace brelvin::media::mp3
