#include "media/mp3_synthesis.h"

#include <cmath>
#include <cstring>

#include "media/mp3_tables.h"

namespace brelvin::media::mp3 {
namespace {

struct Matrix {
  float n[64][32];  // cos((16 + i)(2k + 1) pi / 64)
  float d[512];
};

const Matrix& matrix() {
  static const Matrix m = [] {
    Matrix x{};
    for (int i = 0; i < 64; ++i)
      for (int k = 0; k < 32; ++k) x.n[i][k] = float(std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64));
    for (int i = 0; i < 512; ++i) x.d[i] = float(kSynthesisWindow[i] / 65536.0);
    return x;
  }();
  return m;
}

}  // namespace

Synthesis::Synthesis() { matrix(); }

void Synthesis::reset() {
  std::memset(v_, 0, sizeof v_);
  offset_ = 0;
}

void Synthesis::run(const float subbands[32], float pcm[32]) {
  const Matrix& m = matrix();
  offset_ = (offset_ + 1024 - 64) & 1023;
  float* v = v_ + offset_;
  for (int i = 0; i < 64; ++i) {
    float sum = 0;
    for (int k = 0; k < 32; ++k) sum += m.n[i][k] * subbands[k];
    v[i] = sum;
  }
  // U takes, of each of the 16 vectors, the first or last 32 values in
  // turn; the window weights them and every 32nd product sums to a sample.
  for (int j = 0; j < 32; ++j) {
    float sum = 0;
    for (int i = 0; i < 8; ++i) {
      sum += v_[(offset_ + 128 * i + j) & 1023] * m.d[64 * i + j];
      sum += v_[(offset_ + 128 * i + 96 + j) & 1023] * m.d[64 * i + 32 + j];
    }
    pcm[j] = sum;
  }
}

}  // namespace brelvin::media::mp3
