/*
 * Turns a block of 64 frequency coefficients back into samples with fixed-point arithmetic, and
 * stores them in a picture or adds them to it with clamping. inverse_dct works in place: columns
 * go first into a 64-bit buffer, then rows come back into the block, with shortcuts where only the
 * first value is nonzero. The column pass keeps two extra fraction bits, which the row pass shifts
 * out. put_block and add_block take the finished samples, so they come after inverse_dct.
 */
#include "media/idct.h"

namespace brelvin::media {
namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
// Each is the factor in its name times 8192, rounded: 0.541196100 * 8192 = 4433.48 gives 4433.
constexpr int64_t k0_298631336 = 2446, k0_390180644 = 3196, k0_541196100 = 4433, k0_765366865 = 6270,
                  k0_899976223 = 7373, k1_175875602 = 9633, k1_501321110 = 12299, k1_847759065 = 15137,
                  k1_961570560 = 16069, k2_053119869 = 16819, k2_562915447 = 20995, k3_072711026 = 25172;

// Adding half the divisor first rounds to nearest: descale(12, 3) is (12 + 4) >> 3 = 2, not 1.
int64_t descale(int64_t x, int n) { return (x + (int64_t(1) << (n - 1))) >> n; }

// One 8-point pass over in[0], in[step], ... writing out[...] descaled by
// shift, computed in T: 32 bits suffice for the first pass, whose inputs are
// clipped to 12 bits (products stay below 2^29); the second needs 64.
template <typename T, typename In, typename Out>
void idct_1d(const In* in, int step, Out* out, int out_step, int shift) {
  // Even inputs: 0 and 4 form a sum and a difference, 2 and 6 a rotation that shares one product.
  T z2 = T(in[2 * step]), z3 = T(in[6 * step]);
  T z1 = (z2 + z3) * T(k0_541196100);
  T tmp2 = z1 - z3 * T(k1_847759065);
  T tmp3 = z1 + z2 * T(k0_765366865);
  z2 = T(in[0]);
  z3 = T(in[4 * step]);
  T tmp0 = (z2 + z3) * (T(1) << kConstBits);
  T tmp1 = (z2 - z3) * (T(1) << kConstBits);
  T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

  // Odd inputs, paired so that the product z5 serves both z3 and z4.
  tmp0 = T(in[7 * step]);
  tmp1 = T(in[5 * step]);
  tmp2 = T(in[3 * step]);
  tmp3 = T(in[1 * step]);
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  T z4 = tmp1 + tmp3;
  T z5 = (z3 + z4) * T(k1_175875602);
  tmp0 *= T(k0_298631336);
  tmp1 *= T(k2_053119869);
  tmp2 *= T(k3_072711026);
  tmp3 *= T(k1_501321110);
  z1 *= -T(k0_899976223);
  z2 *= -T(k2_562915447);
  z3 = z3 * -T(k1_961570560) + z5;
  z4 = z4 * -T(k0_390180644) + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;

  // Outputs n and 7 - n share the same even and odd parts, once added and once subtracted.
  out[0] = Out(descale(tmp10 + tmp3, shift));
  out[7 * out_step] = Out(descale(tmp10 - tmp3, shift));
  out[1 * out_step] = Out(descale(tmp11 + tmp2, shift));
  out[6 * out_step] = Out(descale(tmp11 - tmp2, shift));
  out[2 * out_step] = Out(descale(tmp12 + tmp1, shift));
  out[5 * out_step] = Out(descale(tmp12 - tmp1, shift));
  out[3 * out_step] = Out(descale(tmp13 + tmp0, shift));
  out[4 * out_step] = Out(descale(tmp13 - tmp0, shift));
}

uint8_t clamp255(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void inverse_dct(int32_t block[64]) {
  int64_t columns[64];
  bool ac = false;
  for (int i = 1; i < 64 && !ac; ++i) ac = block[i] != 0;
  if (!ac) {
    // Both passes reduce a lone DC term to this (the general path agrees).
    int32_t v = int32_t(descale(int64_t(block[0]) * (int64_t(1) << (kConstBits + kPass1Bits)), kConstBits + kPass1Bits + 3));
    for (int i = 0; i < 64; ++i) block[i] = v;
    return;
  }
  for (int c = 0; c < 8; ++c) {
    const int32_t* in = block + c;
    if (!(in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56])) {
      // Equals the general path, where a factor of 2^13 is followed by a shift of 11.
      int64_t dc = int64_t(in[0]) * (1 << kPass1Bits);
      for (int r = 0; r < 8; ++r) columns[r * 8 + c] = dc;
      continue;
    }
    idct_1d<int32_t>(in, 8, columns + c, 8, kConstBits - kPass1Bits);
  }
  int64_t row_out[8];
  for (int r = 0; r < 8; ++r) {
    const int64_t* row = columns + r * 8;
    if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
      // Of the shift, 13 undoes the constant scale, 2 the first pass's fraction bits and 3 the
      // factor of 8 the two passes leave.
      int64_t v = descale(row[0] * (int64_t(1) << kConstBits), kConstBits + kPass1Bits + 3);
      for (int c = 0; c < 8; ++c) row_out[c] = v;
    } else {
      idct_1d<int64_t>(row, 1, row_out, 1, kConstBits + kPass1Bits + 3);
    }
    for (int c = 0; c < 8; ++c) {
      int64_t v = row_out[c];
      // Held to 16 bits, so the sum in add_block stays far inside an int.
      block[r * 8 + c] = int32_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
  }
}

void put_block(const int32_t block[64], uint8_t* dst, int stride) {
  for (int r = 0; r < 8; ++r, dst += stride) {
    for (int c = 0; c < 8; ++c) dst[c] = clamp255(block[r * 8 + c]);
  }
}

void add_block(const int32_t block[64], uint8_t* dst, int stride) {
  for (int r = 0; r < 8; ++r, dst += stride) {
    for (int c = 0; c < 8; ++c) dst[c] = clamp255(dst[c] + block[r * 8 + c]);
  }
}

}  // namespace brelvin::media
