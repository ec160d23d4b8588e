// The audio tags of an FLV file, in file order.
#pragma once
#include <string>
#include <vector>

#include "base/bytes.h"
#include "media/sound_decoder.h"

namespace brelvin::media {

struct FlvAudioTag {
  uint32_t timestamp = 0;  // milliseconds
  SoundFormat format;
  ByteSpan payload;        // the codec's packet, after the flags byte
};

struct FlvAudio {
  std::vector<FlvAudioTag> tags;
  std::string error;  // set when the file is not FLV or its tags break off
};

FlvAudio read_flv_audio(ByteSpan file);

}  // namespace brelvin::media
