/*
 * Decodes DEFLATE data block by block into a growing byte vector that also serves as the window
 * for back-references. The run loop reads each block header and hands over to the stored, fixed or
 * dynamic decoder; the last two obtain a pair of Huffman tables and share one symbol loop. All of
 * them draw on the same input position and bit buffer, so each must leave these exactly where the
 * next block begins. Failures travel up as message pointers, with nullptr for success, and bytes
 * already written stay in the result.
 */
#include "base/inflate.h"

#include <cstring>

namespace brelvin {
namespace {

constexpr int kMaxBits = 15;

// A canonical code: count[n] is the number of codes n bits long and symbol lists the symbols in
// code order. The code values follow from these two, so they are not stored.
struct Huffman {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[288];
};

class Inflater {
 public:
  Inflater(ByteSpan in, size_t max_output, std::vector<uint8_t>& out)
      : in_(in), max_(max_output), out_(out) {}

  // Returns nullptr on success, or the reason decoding stopped.
  const char* run() {
    for (;;) {
      int last = bits(1);
      int type = bits(2);
      if (error_) return error_;
      const char* e = nullptr;
      if (type == 0) e = stored();
      else if (type == 1) e = fixed();
      else if (type == 2) e = dynamic();
      else e = "invalid block type";
      if (e) return e;
      if (last) return nullptr;
    }
  }
  size_t consumed() const { return pos_; }

 private:
  // Takes n bits, lowest first, loading a byte only when needed, so fewer than 8 bits remain
  // buffered afterwards. Running out of input sets error_, which stays set, and returns 0; callers
  // can therefore read several fields and check once, before relying on them.
  int bits(int n) {
    while (bit_count_ < n) {
      if (pos_ >= in_.size) {
        error_ = "compressed data ends early";
        return 0;
      }
      bit_buf_ |= uint32_t(in_[pos_++]) << bit_count_;
      bit_count_ += 8;
    }
    int v = int(bit_buf_ & ((1u << n) - 1));
    bit_buf_ >>= n;
    bit_count_ -= n;
    return v;
  }

  bool put(uint8_t b) {
    if (out_.size() >= max_) return false;
    out_.push_back(b);
    return true;
  }

  const char* stored() {
    // A stored block starts on a byte boundary. The buffer holds only the rest of the current
    // byte, so clearing it is the whole alignment.
    bit_buf_ = 0;
    bit_count_ = 0;
    if (pos_ + 4 > in_.size) return "compressed data ends early";
    unsigned len = in_[pos_] | in_[pos_ + 1] << 8;
    unsigned nlen = in_[pos_ + 2] | in_[pos_ + 3] << 8;
    pos_ += 4;
    // The second field is the complement of the first: length 5 comes with 0xfffa.
    if (len != (~nlen & 0xffff)) return "stored block length mismatch";
    // Clips the copy to the input left and the room left, so a cut block still delivers what it
    // has before the error is returned. out_ never grows past max_, which keeps the subtraction
    // from wrapping.
    size_t take = len;
    if (take > in_.size - pos_) take = in_.size - pos_;
    if (take > max_ - out_.size()) take = max_ - out_.size();
    out_.insert(out_.end(), in_.data + pos_, in_.data + pos_ + take);
    pos_ += take;
    if (take < len) return out_.size() >= max_ ? "output limit reached" : "compressed data ends early";
    return nullptr;
  }

  static bool build(Huffman& h, const uint8_t* lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    h.count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      // left is the number of codes still free at this length. Three 1-bit codes give 2 - 3 = -1
      // and are refused; a code that leaves room unused is accepted.
      left <<= 1;
      left -= h.count[len];
      if (left < 0) return false;  // over-subscribed
    }
    uint16_t offs[kMaxBits + 2];
    offs[1] = 0;
    // offs[len] is where symbols of that length start. Lengths {2, 1, 2} give the symbol order 1,
    // 0, 2, with codes 0, 10 and 11.
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
      if (lengths[i]) h.symbol[offs[lengths[i]]++] = uint16_t(i);
    return true;
  }

  // Grows the code bit by bit; first is the lowest code of the current length and index the
  // position of its symbol. With symbols 1, 0, 2 as above, bits 1 1 reach length 2 with code 3,
  // first 2 and index 1, giving symbol[2] = 2. Returns -1 both for ended input and for an
  // unassigned code; error_ tells them apart.
  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= bits(1);
      if (error_) return -1;
      int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  const char* codes(const Huffman& lit, const Huffman& dist) {
    static const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int sym = decode(lit);
      if (sym < 0) return error_ ? error_ : "invalid literal code";
      if (sym < 256) {
        if (!put(uint8_t(sym))) return "output limit reached";
      } else if (sym == 256) {
        return nullptr;
      } else {
        sym -= 257;
        // The fixed table can yield 286 and 287, which have no length entry.
        if (sym >= 29) return "invalid length code";
        size_t len = kLenBase[sym] + size_t(bits(kLenExtra[sym]));
        int ds = decode(dist);
        if (ds < 0 || ds >= 30) return error_ ? error_ : "invalid distance code";
        size_t d = kDistBase[ds] + size_t(bits(kDistExtra[ds]));
        if (error_) return error_;
        if (d > out_.size()) return "distance before start of data";
        // Copied bytewise because source and destination may overlap: distance 1 with length 5
        // repeats the last byte five times. The index uses the growing size, so the distance stays
        // constant.
        for (size_t i = 0; i < len; ++i)
          if (!put(out_[out_.size() - d])) return "output limit reached";
      }
    }
  }

  struct FixedCodes {
    Huffman lit, dist;
    FixedCodes() {
      uint8_t l[288];
      // Symbols 286 and 287 must be given lengths even though codes() rejects them: without them
      // the 9-bit codes would start at 396 instead of 400.
      for (int i = 0; i < 144; ++i) l[i] = 8;
      for (int i = 144; i < 256; ++i) l[i] = 9;
      for (int i = 256; i < 280; ++i) l[i] = 7;
      for (int i = 280; i < 288; ++i) l[i] = 8;
      build(lit, l, 288);
      for (int i = 0; i < 30; ++i) l[i] = 5;
      build(dist, l, 30);
    }
  };

  const char* fixed() {
    static const FixedCodes fixed_codes;
    return codes(fixed_codes.lit, fixed_codes.dist);
  }

  const char* dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
    if (error_) return error_;
    if (nlen > 286 || ndist > 30) return "bad code counts";
    // First holds the lengths of the code-length code, where entries not sent must be zero, then
    // is overwritten with the literal and distance lengths. These form one run of at most 286 + 30
    // = 316 entries, so a repeat may cross from one table into the other.
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = uint8_t(bits(3));
    Huffman lencode;
    if (!build(lencode, lengths, 19)) return "bad code lengths";
    int index = 0;
    while (index < nlen + ndist) {
      int sym = decode(lencode);
      if (sym < 0) return error_ ? error_ : "bad code length code";
      if (sym < 16) {
        lengths[index++] = uint8_t(sym);
        continue;
      }
      int len = 0, repeat;
      if (sym == 16) {
        if (index == 0) return "repeat with no previous length";
        len = lengths[index - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (index + repeat > nlen + ndist) return "too many code lengths";
      while (repeat--) lengths[index++] = uint8_t(len);
    }
    // Repeat counts are read unchecked, so input that ends in the last one is caught here.
    if (error_) return error_;
    // Without this symbol codes() would have no successful way out.
    if (lengths[256] == 0) return "no end-of-block code";
    Huffman lit, dist;
    if (!build(lit, lengths, nlen)) return "bad literal lengths";
    if (!build(dist, lengths + nlen, ndist)) return "bad distance lengths";
    return codes(lit, dist);
  }

  ByteSpan in_;
  size_t pos_ = 0;
  uint32_t bit_buf_ = 0;
  int bit_count_ = 0;
  const char* error_ = nullptr;
  size_t max_;
  std::vector<uint8_t>& out_;
};

}  // namespace

// Reaching max_output counts as incomplete only if the stream has more to write; one that ends
// exactly at the limit succeeds.
InflateResult raw_inflate(ByteSpan input, size_t max_output) {
  InflateResult r;
  Inflater inflater(input, max_output, r.bytes);
  const char* e = inflater.run();
  r.complete = e == nullptr;
  if (e) r.error = e;
  return r;
}

InflateResult zlib_inflate(ByteSpan input, size_t max_output) {
  // The two header bytes must name method 8, form a multiple of 31 and ask for no preset
  // dictionary. 0x78 0x9c passes: 0x789c is 30876 = 996 * 31.
  if (input.size < 2 || (input[0] & 0x0f) != 8 || ((input[0] << 8) | input[1]) % 31 != 0 ||
      (input[1] & 0x20)) {
    InflateResult r;
    r.error = "not a zlib stream";
    return r;
  }
  return raw_inflate(input.sub(2, input.size - 2), max_output);
}

}  // namespace brelvin
