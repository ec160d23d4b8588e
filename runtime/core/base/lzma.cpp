/*
 * Decodes an LZMA stream by pairing a binary range decoder with a set of adaptive bit
 * probabilities. Each turn of the main loop asks the decoder for one bit at a time, choosing the
 * probability from the state, the output position and earlier bytes, and ends up with a literal, a
 * fresh match or a repeat of one of the last four distances. Every decoded bit adjusts its
 * probability, so decisions must be read in exactly the encoder's order. The output vector doubles
 * as the dictionary, and distances are held minus one, so 0 means the previous byte.
 */
#include "base/lzma.h"

#include <vector>

namespace brelvin {
namespace {

using Prob = uint16_t;
constexpr Prob kProbInit = 1024;
constexpr int kNumStates = 12;
constexpr int kEndPosModelIndex = 14;
constexpr int kNumFullDistances = 128;
constexpr int kMatchMinLen = 2;

class RangeDecoder {
 public:
  // The stream opens with a zero byte, then four bytes that fill code_.
  explicit RangeDecoder(ByteSpan in) : in_(in) {
    if (next() != 0) bad_ = true;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next();
    if (code_ == range_) bad_ = true;
  }
  // next() supplies zeros after the end of the input; up to four are tolerated, the width of
  // code_, and the fifth marks the stream as cut short.
  bool bad() const { return bad_ || overrun_ > 4; }

  unsigned bit(Prob& p) {
    // p is the chance of a 0 in 1/2048 units. From 1024 it moves to 1056 after a 0 and to 992
    // after a 1, and the shifts hold it within 31..2017, so neither outcome ever gets an empty
    // range.
    uint32_t bound = (range_ >> 11) * p;
    unsigned b;
    if (code_ < bound) {
      range_ = bound;
      p = Prob(p + ((2048 - p) >> 5));
      b = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      p = Prob(p - (p >> 5));
      b = 1;
    }
    normalize();
    return b;
  }
  uint32_t direct(int n) {
    uint32_t res = 0;
    while (n--) {
      range_ >>= 1;
      code_ -= range_;
      // If the subtraction went below zero, t is all ones: the range is added back and t + 1
      // yields bit 0. Otherwise t is 0 and the bit is 1.
      uint32_t t = 0u - (code_ >> 31);
      code_ += range_ & t;
      if (code_ == range_) bad_ = true;
      normalize();
      res = (res << 1) + (t + 1);
    }
    return res;
  }
  // m starts at 1 and walks down a binary tree, using the bits read so far as the index; entry 0
  // is unused. The final subtraction removes the leading 1.
  unsigned tree(Prob* probs, int bits) {
    unsigned m = 1;
    for (int i = 0; i < bits; ++i) m = (m << 1) + bit(probs[m]);
    return m - (1u << bits);
  }
  unsigned reverse_tree(Prob* probs, int bits) {
    unsigned m = 1, sym = 0;
    for (int i = 0; i < bits; ++i) {
      unsigned b = bit(probs[m]);
      m = (m << 1) + b;
      sym |= b << i;
    }
    return sym;
  }

 private:
  uint8_t next() {
    if (pos_ < in_.size) return in_[pos_++];
    ++overrun_;
    return 0;
  }
  void normalize() {
    // One byte is enough: even the smallest probability leaves a range that exceeds 2^24 again
    // after the shift.
    if (range_ < (1u << 24)) {
      range_ <<= 8;
      code_ = (code_ << 8) | next();
    }
  }
  ByteSpan in_;
  size_t pos_ = 0;
  uint32_t range_ = 0xffffffff;
  uint32_t code_ = 0;
  bool bad_ = false;
  int overrun_ = 0;
};

struct LengthDecoder {
  Prob choice = kProbInit, choice2 = kProbInit;
  Prob low[16][8], mid[16][8], high[256];
  LengthDecoder() {
    for (auto& a : low) for (auto& p : a) p = kProbInit;
    for (auto& a : mid) for (auto& p : a) p = kProbInit;
    for (auto& p : high) p = kProbInit;
  }
  unsigned decode(RangeDecoder& rc, unsigned pos_state) {
    if (!rc.bit(choice)) return rc.tree(low[pos_state], 3);
    if (!rc.bit(choice2)) return 8 + rc.tree(mid[pos_state], 3);
    return 16 + rc.tree(high, 8);
  }
};

struct Model {
  // Each literal context owns 0x300 entries: 0x100 for plain decoding and 0x100 for each value of
  // the match bit.
  std::vector<Prob> literal;
  Prob is_match[kNumStates << 4], is_rep[kNumStates], is_rep_g0[kNumStates], is_rep_g1[kNumStates],
      is_rep_g2[kNumStates], is_rep0_long[kNumStates << 4];
  Prob pos_slot[4][64];
  Prob pos[1 + kNumFullDistances - kEndPosModelIndex];
  Prob align[16];
  LengthDecoder len, rep_len;

  explicit Model(unsigned lc_lp) : literal(size_t(0x300) << lc_lp, kProbInit) {
    for (Prob* group : {is_match, is_rep0_long})
      for (int i = 0; i < kNumStates << 4; ++i) group[i] = kProbInit;
    for (Prob* group : {is_rep, is_rep_g0, is_rep_g1, is_rep_g2})
      for (int i = 0; i < kNumStates; ++i) group[i] = kProbInit;
    for (auto& a : pos_slot) for (auto& p : a) p = kProbInit;
    for (auto& p : pos) p = kProbInit;
    for (auto& p : align) p = kProbInit;
  }
};

// Expects the length before kMatchMinLen is added. The slot gives the top two bits and the size of
// the distance: slot 10 has 4 further bits and covers 32..47.
uint32_t decode_distance(RangeDecoder& rc, Model& m, unsigned len) {
  unsigned len_state = len < 3 ? len : 3;
  unsigned slot = rc.tree(m.pos_slot[len_state], 6);
  if (slot < 4) return slot;
  int direct_bits = int(slot >> 1) - 1;
  uint32_t dist = (2 | (slot & 1)) << direct_bits;
  // Slots share one array, each at its own offset. The last, 13, starts at 96 - 13 = 83 and
  // reaches index 83 + 31 = 114, the final entry.
  if (slot < kEndPosModelIndex) return dist + rc.reverse_tree(m.pos + dist - slot, direct_bits);
  // Higher slots read their middle bits at even odds and model only the low four.
  dist += rc.direct(direct_bits - 4) << 4;
  return dist + rc.reverse_tree(m.align, 4);
}

}  // namespace

LzmaResult lzma_decode(ByteSpan properties, ByteSpan stream, size_t expected_size) {
  LzmaResult r;
  if (properties.size < 5 || properties[0] >= 9 * 5 * 5) {
    r.error = "bad LZMA properties";
    return r;
  }
  unsigned d = properties[0];
  // A byte of 93 unpacks to lc 3, lp 0 and pb 2. The limit of 225 above keeps pb at 4 or less, so
  // pos_state fits the 16 columns of the tables.
  unsigned lc = d % 9, lp = (d / 9) % 5, pb = d / 45;
  uint32_t dict_size = uint32_t(properties[1]) | uint32_t(properties[2]) << 8 |
                       uint32_t(properties[3]) << 16 | uint32_t(properties[4]) << 24;
  if (dict_size < 4096) dict_size = 4096;

  // Literal contexts beyond 12 bits would allocate megabytes of model for
  // nothing a real encoder makes.
  if (lc + lp > 12) {
    r.error = "unsupported LZMA literal context";
    return r;
  }
  Model m(lc + lp);
  RangeDecoder rc(stream);
  std::vector<uint8_t>& out = r.bytes;
  // Caps only the up-front reservation; a larger output still grows as data arrives.
  out.reserve(expected_size < (64u << 20) ? expected_size : (64u << 20));
  unsigned state = 0;
  uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  const unsigned pb_mask = (1u << pb) - 1, lp_mask = (1u << lp) - 1;

  while (out.size() < expected_size) {
    if (rc.bad()) {
      r.error = "LZMA data damaged or cut short";
      return r;
    }
    unsigned pos_state = unsigned(out.size()) & pb_mask;
    if (!rc.bit(m.is_match[(state << 4) + pos_state])) {
      unsigned prev = out.empty() ? 0 : out.back();
      unsigned lit_state = ((unsigned(out.size()) & lp_mask) << lc) + (prev >> (8 - lc));
      Prob* probs = &m.literal[size_t(0x300) * lit_state];
      unsigned sym = 1;
      // States from 7 up mean the last item was a match. The byte at rep0 then helps predict this
      // literal, until the first bit that differs; the plain loop reads the rest.
      if (state >= 7 && rep0 < out.size()) {
        unsigned match_byte = out[out.size() - rep0 - 1];
        do {
          unsigned match_bit = (match_byte >> 7) & 1;
          match_byte <<= 1;
          unsigned b = rc.bit(probs[((1 + match_bit) << 8) + sym]);
          sym = (sym << 1) | b;
          if (match_bit != b) break;
        } while (sym < 0x100);
      }
      while (sym < 0x100) sym = (sym << 1) | rc.bit(probs[sym]);
      out.push_back(uint8_t(sym - 0x100));
      state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
      continue;
    }
    unsigned len;
    if (rc.bit(m.is_rep[state])) {
      if (out.empty()) {
        r.error = "LZMA repeat before any data";
        return r;
      }
      if (!rc.bit(m.is_rep_g0[state])) {
        if (!rc.bit(m.is_rep0_long[(state << 4) + pos_state])) {
          state = state < 7 ? 9 : 11;
          // rep0 is in range here: it passed the distance check when set, or is still 0 with
          // output present.
          out.push_back(out[out.size() - rep0 - 1]);
          continue;
        }
      } else {
        uint32_t dist;
        if (!rc.bit(m.is_rep_g1[state])) {
          dist = rep1;
        } else {
          if (!rc.bit(m.is_rep_g2[state])) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          // Moves the chosen distance to the front and shifts those before it back; picking rep2
          // leaves rep3 alone.
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = m.rep_len.decode(rc, pos_state);
      state = state < 7 ? 8 : 11;
    } else {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = m.len.decode(rc, pos_state);
      state = state < 7 ? 7 : 10;
      rep0 = decode_distance(rc, m, len);
      // Slot 63 with all further bits set gives this value, so it can't be a real distance. The
      // stream counts as complete even if shorter than expected_size.
      if (rep0 == 0xffffffff) {
        r.complete = true;  // end marker
        return r;
      }
    }
    // Both fresh and repeated distances pass here before any copying.
    if (rep0 >= out.size() || rep0 >= dict_size) {
      r.error = "LZMA distance out of range";
      return r;
    }
    len += kMatchMinLen;
    size_t left = expected_size - out.size();
    // A match that runs past expected_size is cut, not treated as damage.
    if (len > left) len = unsigned(left);
    // Bytewise, since a match may read bytes it has just written.
    for (unsigned i = 0; i < len; ++i) out.push_back(out[out.size() - rep0 - 1]);
  }
  r.complete = true;
  return r;
}

}  // namespace brelvin
