// The codec modules behind make_sound_decoder.
#pragma once
#include "media/sound_decoder.h"

namespace brelvin::media {

std::unique_ptr<SoundDecoder> make_pcm_decoder(const SoundFormat& format);
std::unique_ptr<SoundDecoder> make_adpcm_decoder(const SoundFormat& format);
std::unique_ptr<SoundDecoder> make_mp3_decoder(const SoundFormat& format);

}  // namespace brelvin::media
