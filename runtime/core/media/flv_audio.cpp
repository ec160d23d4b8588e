/*
 * Walks the tags of an FLV file from its header on and collects the audio ones, keeping those
 * already found when a later tag is cut off.
 */
#include "media/flv_audio.h"

namespace brelvin::media {
namespace {

uint32_t be(ByteSpan s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | s[at + i];
  return v;
}

}  // namespace

FlvAudio read_flv_audio(ByteSpan file) {
  FlvAudio audio;
  if (file.size < 9 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V') {
    audio.error = "not an FLV file";
    return audio;
  }
  size_t pos = size_t(be(file, 5, 4)) + 4;  // past the header and the first previous-tag size
  while (pos < file.size) {
    // Checking for 11 bytes first keeps the subtraction in the body check below from wrapping
    // around.
    if (file.size - pos < 11) {
      audio.error = "FLV tag header cut off";
      break;
    }
    uint8_t type = file[pos] & 0x1f;
    size_t size = be(file, pos + 1, 3);
    // The eighth header byte holds the top bits: 00 00 10 with 01 gives 0x01000010.
    uint32_t timestamp = be(file, pos + 4, 3) | uint32_t(file[pos + 7]) << 24;
    size_t body = pos + 11;
    if (size > file.size - body) {
      audio.error = "FLV tag cut off";
      break;
    }
    if (type == 8 && size >= 1) {
      uint8_t flags = file[body];
      FlvAudioTag tag;
      tag.timestamp = timestamp;
      // Flags 0x2f split into format 2, rate index 3 and both low bits set.
      tag.format = sound_format(flags >> 4, (flags >> 2) & 3, flags & 2, flags & 1);
      // FLV's uncompressed "platform order" samples are big-endian as the
      // common muxers write them.
      tag.format.big_endian = tag.format.codec == SoundCodec::PcmNative;
      tag.payload = file.sub(body + 1, size - 1);
      audio.tags.push_back(tag);
    }
    pos = body + size + 4;
  }
  return audio;
}

}  // namespace brelvin::media
