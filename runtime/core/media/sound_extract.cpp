/*
 * Resamples by linear interpolation, computing positions from the absolute output frame rather
 * than from the last call, so successive calls join exactly.
 */
#include "media/sound_extract.h"

#include <algorithm>

#include "media/mixer.h"

namespace brelvin::media {

uint64_t mix_rate_frames(const DecodedSound& sound) {
  if (!sound.rate || !sound.channels) return 0;
  // Rounds up so a partial last frame counts: 100 frames at 48000 Hz are 91.875 at 44100 Hz and
  // give 92.
  return (uint64_t(sound.frames()) * kMixRate + sound.rate - 1) / sound.rate;
}

size_t extract_at_mix_rate(const DecodedSound& sound, uint64_t from, size_t frames, std::vector<float>& out) {
  const uint64_t total = mix_rate_frames(sound);
  if (from >= total) return 0;
  frames = size_t(std::min<uint64_t>(frames, total - from));
  const uint64_t step = (uint64_t(sound.rate) << 32) / kMixRate;  // as the mixer steps
  const size_t available = sound.frames();
  const int right = sound.channels > 1 ? 1 : 0;
  out.reserve(out.size() + frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    uint64_t phase = (from + f) * step;
    // The clamp holds the last source frame at the end; available - 1 cannot wrap, as an empty
    // sound has returned above.
    size_t i = std::min(size_t(phase >> 32), available - 1);
    const int16_t* s0 = sound.samples.data() + i * sound.channels;
    const int16_t* s1 = i + 1 < available ? s0 + sound.channels : s0;
    float frac = float(uint32_t(phase)) * (1.0f / 4294967296.0f);
    out.push_back((s0[0] + (s1[0] - s0[0]) * frac) / 32768.0f);
    out.push_back((s0[right] + (s1[right] - s0[right]) * frac) / 32768.0f);
  }
  return frames;
}

}  // namespace brelvin::media
