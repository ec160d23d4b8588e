/*
 * Finds the sound between a file's ID3 tags, takes the channel count from its first frame header
 * and decodes it all at once.
 */
#include "media/mp3_file.h"

namespace brelvin::media {

Mp3File decode_mp3_file(ByteSpan file) {
  Mp3File out;
  out.tags = read_id3(file);
  ByteSpan frames{file.data + out.tags.sound_begin, out.tags.sound_end - out.tags.sound_begin};
  SoundFormat format;
  format.codec = SoundCodec::Mp3;
  format.channels = uint8_t(mp3_file_channels(frames));
  if (!format.channels) {
    out.sound.error = "no MP3 frame in the file";
    return out;
  }
  out.sound = decode_sound(format, frames, 0);
  // An error from the decoder itself is kept.
  if (out.sound.samples.empty() && out.sound.error.empty()) out.sound.error = "no MP3 frame in the file";
  return out;
}

}  // namespace brelvin::media
