/*
 * Reads the mixer's latest stereo output, thins it by the stretch and returns the samples
 * themselves or the magnitudes of their transform. The channels are handled one after the other,
 * the left filling the first half of the result and the right the second.
 */
#include "media/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace brelvin::media {

namespace {

constexpr size_t kFftSize = 2 * kSpectrumValues;

// In place, radix 2; the size is a power of two.
void fft(std::vector<std::complex<float>>& x) {
  const size_t n = x.size();
  // Bit-reversal reordering, which the butterflies below need; j counts with its carry running
  // from the top bit down, and i < j swaps a pair only once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / double(len);
    const std::complex<float> step(float(std::cos(angle)), float(std::sin(angle)));
    for (size_t i = 0; i < n; i += len) {
      std::complex<float> w(1, 0);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<float> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
        w *= step;
      }
    }
  }
}

}  // namespace

std::array<float, 2 * kSpectrumValues> compute_spectrum(const Mixer& mixer, bool with_fft, int stretch) {
  // Stretch 2 with the transform takes every 4th of 2048 frames.
  const size_t step = size_t(1) << std::clamp(stretch, 0, 3);
  const size_t wanted = with_fft ? kFftSize : kSpectrumValues;
  std::vector<float> recent(2 * wanted * step);
  mixer.recent(recent.data(), wanted * step);
  std::array<float, 2 * kSpectrumValues> out{};
  std::vector<std::complex<float>> x(kFftSize);
  for (int channel = 0; channel < 2; ++channel) {
    float* into = out.data() + channel * kSpectrumValues;
    if (!with_fft) {
      for (size_t i = 0; i < kSpectrumValues; ++i) into[i] = recent[2 * i * step + channel];
      continue;
    }
    for (size_t i = 0; i < kFftSize; ++i) x[i] = recent[2 * i * step + channel];
    fft(x);
    // A full-scale sine on bin k sums to 512 / 2 = 256, and 256 * 2 / 512 = 1.
    for (size_t k = 0; k < kSpectrumValues; ++k) into[k] = std::abs(x[k]) * 2 / float(kFftSize);
  }
  return out;
}

}  // namespace brelvin::media
