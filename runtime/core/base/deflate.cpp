// Fixed-Huffman DEFLATE with a hash-chain LZ77 matcher.
#include "base/deflate.h"

#include <algorithm>

namespace brelvin {

namespace {

// Bits go out least significant first; Huffman codes most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  void flush() {
    if (used_) out_.push_back(byte_);
    byte_ = 0;
    used_ = 0;
  }

 private:
  void put(uint32_t bit) {
    byte_ |= static_cast<uint8_t>(bit << used_);
    if (++used_ == 8) flush();
  }
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of RFC 1951 section 3.2.6.
void literal_length(BitWriter& w, uint32_t symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

const uint16_t kLengthBase[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                  193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void match(BitWriter& w, uint32_t length, uint32_t distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  literal_length(w, 257 + l);
  w.bits(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  w.code(d, 5);
  w.bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

constexpr uint32_t kWindow = 32768;
constexpr uint32_t kMinMatch = 3, kMaxMatch = 258;
constexpr int kHashBits = 15;
// How many earlier places with the same 3-byte prefix are tried: a bound on
// the time per byte (trial and error: longer chains gain little on script data).
constexpr int kMaxChain = 64;

uint32_t hash3(const uint8_t* p) { return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1u << kHashBits) - 1); }

void compress_block(ByteSpan in, BitWriter& w) {
  w.bits(1, 1);  // the last block
  w.bits(1, 2);  // fixed Huffman codes
  std::vector<int32_t> head(1u << kHashBits, -1), prev(in.size, -1);
  const uint8_t* p = in.data;
  size_t n = in.size;
  auto insert = [&](size_t at) {
    if (at + kMinMatch > n) return;
    uint32_t h = hash3(p + at);
    prev[at] = head[h];
    head[h] = static_cast<int32_t>(at);
  };
  size_t at = 0;
  while (at < n) {
    uint32_t best = 0, best_distance = 0;
    if (at + kMinMatch <= n) {
      int32_t candidate = head[hash3(p + at)];
      uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, n - at));
      for (int chain = 0; candidate >= 0 && chain < kMaxChain && at - candidate <= kWindow; ++chain) {
        uint32_t length = 0;
        while (length < limit && p[candidate + length] == p[at + length]) ++length;
        if (length > best) {
          best = length;
          best_distance = static_cast<uint32_t>(at - candidate);
          if (length == limit) break;
        }
        candidate = prev[candidate];
      }
    }
    if (best >= kMinMatch) {
      match(w, best, best_distance);
      for (uint32_t i = 0; i < best; ++i) insert(at + i);
      at += best;
    } else {
      literal_length(w, p[at]);
      insert(at);
      ++at;
    }
  }
  literal_length(w, 256);  // end of block
  w.flush();
}

}  // namespace

std::vector<uint8_t> raw_deflate(ByteSpan input) {
  std::vector<uint8_t> out;
  BitWriter w(out);
  compress_block(input, w);
  return out;
}

std::vector<uint8_t> zlib_deflate(ByteSpan input) {
  std::vector<uint8_t> out = {0x78, 0x9C};  // 32K window, default level
  BitWriter w(out);
  compress_block(input, w);
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < input.size; ++i) {
    a = (a + input.data[i]) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

}  // namespace brelvin
