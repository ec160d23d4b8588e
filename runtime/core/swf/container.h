// The SWF container: signature, compression, header and the tag stream.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/reader.h"

namespace brelvin::swf {

enum class Compression { None, Zlib, Lzma };

// Twips (1/20 pixel), as stored.
struct Rect {
  int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  bool empty() const { return x_max <= x_min || y_max <= y_min; }
};

struct Header {
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t file_length = 0;  // as declared: uncompressed length including the 8-byte prefix
  Rect frame_size;
  double frame_rate = 0;  // frames per second (8.8 fixed point in the file)
  uint16_t frame_count = 0;
};

// A decompressed movie: the header and the bytes of its tag stream.
struct Container {
  Header header;
  std::vector<uint8_t> body;  // everything after the 8-byte prefix
  size_t tags_offset = 0;     // where the first tag starts within body
  // Set when the data ended or broke before the declared length: the movie
  // plays as far as it goes.
  std::string truncation;
};

// A movie larger than this is refused rather than decoded into memory.
constexpr size_t kMaxMovieBytes = 256u << 20;

Result<Container> open_container(ByteSpan file);

Rect read_rect(Reader& r);

struct Tag {
  uint16_t code = 0;
  ByteSpan body;
  size_t offset = 0;  // of the tag header, within the stream
};

// Walks a tag stream (the movie's or a sprite's). A tag whose declared length
// runs past the stream ends the walk with an error.
class TagReader {
 public:
  explicit TagReader(ByteSpan stream) : stream_(stream), r_(stream) {}
  // False at the End tag, at the end of the bytes, or on damage (see error()).
  bool next(Tag& tag);
  const std::string& error() const { return error_; }

 private:
  ByteSpan stream_;
  Reader r_;
  std::string error_;
};

}  // namespace brelvin::swf
