/*
 * Opens a SWF file and walks its tags. open_container checks the signature, has decompress produce
 * the body, then reads the frame size, rate and count from it and notes where the tags start.
 * Damage that still leaves some data is recorded as truncation, while an unusable header is a
 * failure. TagReader then steps through a tag stream one tag at a time.
 */
#include "swf/container.h"

#include <algorithm>

#include "base/inflate.h"
#include "base/lzma.h"

namespace brelvin::swf {

// Five bits give the width of the four fields that follow. With 15-bit fields that makes 65 bits,
// and align() moves on to the end of the ninth byte.
Rect read_rect(Reader& r) {
  Rect rect;
  int bits = int(r.ub(5));
  rect.x_min = r.sb(bits);
  rect.x_max = r.sb(bits);
  rect.y_min = r.sb(bits);
  rect.y_max = r.sb(bits);
  r.align();
  return rect;
}

namespace {

bool decompress(ByteSpan file, Container& c, std::string& error) {
  // The declared length counts the 8-byte prefix, which is not part of the body; the test keeps a
  // smaller value from wrapping.
  size_t expected = c.header.file_length > 8 ? c.header.file_length - 8 : 0;
  if (expected > kMaxMovieBytes) {
    error = "movie declares " + std::to_string(c.header.file_length) + " bytes, more than the limit";
    return false;
  }
  if (c.header.compression == Compression::None) {
    // Cannot wrap, as open_container has already refused files under 8 bytes. Bytes beyond the
    // declared length are kept.
    ByteSpan body = file.sub(8, file.size - 8);
    c.body.assign(body.begin(), body.end());
    if (body.size < expected) c.truncation = "file shorter than its declared length";
    return true;
  }
  if (c.header.compression == Compression::Zlib) {
    InflateResult z = zlib_inflate(file.sub(8, file.size), expected);
    c.body = std::move(z.bytes);
    if (!z.complete && c.body.size() < expected) c.truncation = "compressed data: " + z.error;
  } else {
    // ZWS: compressed length (u32), 5 bytes of LZMA properties, the raw stream.
    if (file.size < 17) {
      error = "LZMA movie header cut short";
      return false;
    }
    // Bytes 8 to 11 hold the compressed length, which is not used; the properties are bytes 12 to
    // 16.
    LzmaResult z = lzma_decode(file.sub(12, 5), file.sub(17, file.size), expected);
    c.body = std::move(z.bytes);
    if (!z.complete && c.body.size() < expected) c.truncation = "compressed data: " + z.error;
  }
  if (c.body.empty()) {
    error = "compressed data could not be decoded" + (c.truncation.empty() ? "" : " (" + c.truncation + ")");
    return false;
  }
  return true;
}

}  // namespace

Result<Container> open_container(ByteSpan file) {
  if (file.size < 8) return Result<Container>::failure("not a SWF file: too short");
  Container c;
  uint8_t s0 = file[0];
  if (file[1] != 'W' || file[2] != 'S' || (s0 != 'F' && s0 != 'C' && s0 != 'Z'))
    return Result<Container>::failure("not a SWF file: bad signature");
  c.header.compression = s0 == 'F' ? Compression::None : s0 == 'C' ? Compression::Zlib : Compression::Lzma;
  c.header.version = file[3];
  Reader prefix(file.sub(4, 4));
  c.header.file_length = prefix.u32();

  std::string error;
  if (!decompress(file, c, error)) return Result<Container>::failure(error);

  Reader r(ByteSpan(c.body.data(), c.body.size()));
  c.header.frame_size = read_rect(r);
  uint16_t rate = r.u16();
  // 8.8 fixed point: 6144 is 24 frames per second.
  c.header.frame_rate = rate / 256.0;
  c.header.frame_count = r.u16();
  if (!r.ok()) return Result<Container>::failure("SWF header cut short");
  c.tags_offset = r.position();
  return c;
}

bool TagReader::next(Tag& tag) {
  if (r_.remaining() < 2) return false;
  tag.offset = r_.position();
  uint16_t code_and_length = r_.u16();
  tag.code = code_and_length >> 6;
  // The low 6 bits are the length and the rest is the code: 579 is code 9 with 3 bytes. A length
  // of 63 means that the real one follows in 32 bits.
  uint32_t length = code_and_length & 0x3f;
  if (length == 0x3f) length = r_.u32();
  if (!r_.ok() || length > r_.remaining()) {
    error_ = std::string("tag ") + std::to_string(tag.code) + " at offset " + std::to_string(tag.offset) +
             " runs past the end of the data";
    return false;
  }
  tag.body = r_.bytes(length);
  // The End tag is filled in and consumed like any other, but returns false with no error set.
  return tag.code != 0;
}

}  // namespace brelvin::swf
