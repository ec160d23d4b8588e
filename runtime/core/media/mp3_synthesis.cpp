#include "media/mp3_synthesis.h"

#include <cmath>
#include <cstring>

#include "base/simd.h"
#include "media/mp3_tables.h"

namespace brelvin::media::mp3 {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 1 / (2 cos((2k + 1) pi / 2n)) for the odd halves of each DCT size.
struct Tables {
  float twiddle[6][16];  // by log2 of the size, 2 to 32
  float d[512];
};

const Tables& tables() {
  static const Tables t = [] {
    Tables x{};
    for (int log = 1, n = 2; n <= 32; ++log, n *= 2)
      for (int k = 0; k < n / 2; ++k) x.twiddle[log][k] = float(0.5 / std::cos((2 * k + 1) * kPi / (2 * n)));
    for (int i = 0; i < 512; ++i) x.d[i] = float(kSynthesisWindow[i] / 65536.0);
    return x;
  }();
  return t;
}

// X[m] = sum of x[k] cos((2k + 1) m pi / 2n), n a power of two, by halving:
// the even outputs are the DCT of the folded sums, the odd ones adjacent
// pairs of the DCT of the scaled differences.
template <int N, int Log>
void dct(const float* x, float* out, const Tables& t) {
  constexpr int half = N / 2;
  float sums[half], differences[half], even[half], odd[half];
  for (int k = 0; k < half; ++k) {
    sums[k] = x[k] + x[N - 1 - k];
    differences[k] = (x[k] - x[N - 1 - k]) * t.twiddle[Log][k];
  }
  dct<half, Log - 1>(sums, even, t);
  dct<half, Log - 1>(differences, odd, t);
  for (int r = 0; r + 1 < half; ++r) {
    out[2 * r] = even[r];
    out[2 * r + 1] = odd[r] + odd[r + 1];
  }
  out[N - 2] = even[half - 1];
  out[N - 1] = odd[half - 1];
}

template <>
void dct<1, 0>(const float* x, float* out, const Tables&) {
  out[0] = x[0];
}

}  // namespace

Synthesis::Synthesis() { tables(); }

void Synthesis::reset() {
  std::memset(v_, 0, sizeof v_);
  offset_ = 0;
}

void Synthesis::run(const float subbands[32], float pcm[32]) {
  const Tables& t = tables();
  offset_ = (offset_ + 1024 - 64) & 1023;
  float* v = v_ + offset_;
  // The matrixed vector V[i] = sum of S[k] cos((16 + i)(2k + 1) pi / 64) is
  // the 32-point DCT X read out with its symmetries.
  float x[32];
  dct<32, 5>(subbands, x, t);
  for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
  v[16] = 0;
  for (int i = 17; i < 48; ++i) v[i] = -x[48 - i];
  for (int i = 48; i < 64; ++i) v[i] = -x[i - 48];
  std::memcpy(v + 1024, v, 64 * sizeof(float));
  // U takes, of each of the 16 vectors, the first or last 32 values in
  // turn; the window weights them and every 32nd product sums to a sample.
  // Four samples at a time, each summed in the same order as one at a time.
  vec::f32x4 sum[8] = {};
  for (int i = 0; i < 8; ++i) {
    const float* first = v + 128 * i;
    const float* last = first + 96;
    const float* d = t.d + 64 * i;
    for (int q = 0; q < 8; ++q)
      sum[q] += vec::load_f32(first + 4 * q) * vec::load_f32(d + 4 * q) +
                vec::load_f32(last + 4 * q) * vec::load_f32(d + 32 + 4 * q);
  }
  for (int q = 0; q < 8; ++q) vec::store(pcm + 4 * q, sum[q]);
}

}  // namespace brelvin::media::mp3
