// The sound records of the tag stream: SOUNDINFO (how StartSound, StartSound2
// and button states play a sound) and the stream sound header.
#pragma once
#include <cstdint>
#include <vector>

#include "base/reader.h"
#include "media/sound_decoder.h"

namespace brelvin::swf {

struct EnvelopePoint {
  uint32_t position = 0;  // in 44.1 kHz samples from the start of the sound
  uint16_t left = 0, right = 0;  // levels, 32768 is full
};

struct SoundInfo {
  bool sync_stop = false;
  bool sync_no_multiple = false;
  bool has_in_point = false, has_out_point = false;
  uint32_t in_point = 0, out_point = 0;  // in samples of the sound's own rate
  uint16_t loops = 1;
  std::vector<EnvelopePoint> envelope;
};

SoundInfo read_sound_info(Reader& r);

struct StreamHead {
  media::SoundFormat playback;  // what the player is advised to mix at
  media::SoundFormat format;    // what the blocks carry
  uint16_t samples_per_block = 0;
  int16_t latency_seek = 0;     // MP3 only: samples to skip at the start
};

StreamHead read_stream_head(Reader& r);

// An MP3 SoundStreamBlock: the samples it stands for, the samples of its
// first frame that belong before it (dropped when playback starts here),
// then the MP3 frames.
struct Mp3StreamBlock {
  uint16_t sample_count = 0;
  uint32_t seek_samples = 0;
  ByteSpan frames;
};
Mp3StreamBlock read_mp3_stream_block(ByteSpan block);

}  // namespace brelvin::swf
