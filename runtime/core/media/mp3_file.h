// A plain MP3 file (Sound.load, loadSound): its ID3 tags and its frames
// decoded whole.
#pragma once
#include "media/id3.h"
#include "media/sound_decoder.h"

namespace brelvin::media {

struct Mp3File {
  Id3Tags tags;
  DecodedSound sound;  // error set when no frame decoded
};

Mp3File decode_mp3_file(ByteSpan file);

}  // namespace brelvin::media
