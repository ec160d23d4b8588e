// What every FLV/SWF video decoder offers: packets in, the latest picture
// out. A damaged packet leaves the previous picture in place and reports an
// error; the next key frame starts clean again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace brelvin::media {

struct Plane {
  const uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  uint8_t at(int x, int y) const { return data[y * stride + x]; }
};

// Either 4:2:0 YUV (the block codecs, with an optional alpha plane) or RGB
// (screen video, three bytes per pixel in rgb).
struct Picture {
  int width = 0;
  int height = 0;
  bool is_rgb = false;
  Plane y, u, v, alpha;
  Plane rgb;  // width * 3 bytes per row
  bool empty() const { return width == 0; }
};

// How the picture is turned into RGBA: deblocking follows the Video
// object's setting (0: as the stream asks, 1: off, 2 and above: on),
// smoothing interpolates the chroma planes instead of repeating them.
struct ConvertOptions {
  int deblocking = 0;
  bool stream_deblocking = false;  // the decoder's wants_deblocking()
  bool smoothing = false;
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // payload: the tag's bytes after the frame-type/codec byte.
  virtual bool decode(ByteSpan payload) = 0;
  // Valid until the next decode(); empty before the first good frame.
  virtual Picture picture() const = 0;
  // Whether the last decoded frame asked for a deblocking pass.
  virtual bool wants_deblocking() const { return false; }
  const std::string& error() const { return error_; }

 protected:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  void clear_error() { error_.clear(); }

 private:
  std::string error_;
};

// Whether a packet of the codec can be decoded without the frames before
// it; false for what cannot be read.
bool is_key_frame(int flv_codec, ByteSpan payload);

// Null for codecs decoded elsewhere (AVC) or unknown ones.
std::unique_ptr<VideoDecoder> create_video_decoder(int flv_codec);

// RGBA, four bytes per pixel, rows top down; alpha is 255 without an alpha plane.
void picture_to_rgba(const Picture& picture, const ConvertOptions& options, std::vector<uint8_t>& out);

}  // namespace brelvin::media
