// A decoded sound as the mixer hears it (Sound.extract): 44.1 kHz stereo
// floats from -1 to 1, resampled the way the mixer resamples it.
#pragma once
#include <cstdint>
#include <vector>

#include "media/sound_decoder.h"

namespace brelvin::media {

// The sound's length in output frames.
uint64_t mix_rate_frames(const DecodedSound& sound);
// Appends up to `frames` interleaved stereo frames from output frame `from`;
// returns how many (fewer at the sound's end).
size_t extract_at_mix_rate(const DecodedSound& sound, uint64_t from, size_t frames, std::vector<float>& out);

}  // namespace brelvin::media
