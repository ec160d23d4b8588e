// The tags of an MP3 file: an ID3v2 tag at its start (its text and comment
// frames), an ID3v1 tag in its last 128 bytes, and where the sound lies
// between them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace brelvin::media {

struct Id3Tags {
  // Frame id ("TIT2", "TPE1", "COMM" …) and its text in UTF-8; an ID3v1
  // tag's fields appear under the same ids where the ID3v2 tag lacks them.
  std::vector<std::pair<std::string, std::string>> frames;
  size_t sound_begin = 0, sound_end = 0;  // the bytes that are not tags
  bool empty() const { return frames.empty(); }
  const std::string* find(const std::string& id) const;
};

Id3Tags read_id3(ByteSpan file);

// The names scripts read tags by, with the frame each comes from: "songName"
// (TIT2), "artist" (TPE1), "album" (TALB), "year" (TYER), "comment" (COMM),
// "genre" (TCON), "track" (TRCK).
struct Id3Name {
  const char* name;
  const char* frame;
};
extern const Id3Name kId3Names[7];

}  // namespace brelvin::media
