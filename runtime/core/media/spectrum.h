// What scripts read of the mix as it sounds now (SoundMixer.computeSpectrum):
// 256 values of the left channel, then 256 of the right, taken from the
// mixer's most recent output.
#pragma once
#include <array>

#include "media/mixer.h"

namespace brelvin::media {

constexpr size_t kSpectrumValues = 256;  // per channel

// Raw: the last 256 samples, -1 to 1. With fft: the magnitudes of the
// first 256 bins of a 512-point transform, a full-scale sine at a bin's
// frequency reading 1 there. stretch n reads every 2^n-th sample (0: the
// mix rate, 1: half of it, 2: a quarter, at most 3).
std::array<float, 2 * kSpectrumValues> compute_spectrum(const Mixer& mixer, bool fft, int stretch);

}  // namespace brelvin::media
