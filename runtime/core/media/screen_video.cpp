/*
 * Keeps one RGB picture and updates it block by block. decode reads the header, clears the picture
 * when its size changes and passes each non-empty block to decode_block, which inflates it and
 * writes it in place. Blocks of size zero keep their earlier pixels, so one decoder must see the
 * payloads in order.
 */
#include "media/screen_video.h"

#include <vector>

#include "base/inflate.h"
#include "base/reader.h"

namespace brelvin::media {
namespace {

class ScreenVideoDecoder final : public VideoDecoder {
 public:
  bool decode(ByteSpan payload) override;
  Picture picture() const override;

 private:
  bool decode_block(ByteSpan zlib, int x, int top, int w, int h);

  int width_ = 0, height_ = 0;
  std::vector<uint8_t> rgb_;  // top-down rows of width_ * 3
};

bool ScreenVideoDecoder::decode(ByteSpan payload) {
  clear_error();
  Reader in(payload);
  // The four bits hold the size in units of 16 less one: 3 means 64 pixels, and the range is 16 to
  // 256.
  int block_w = int(in.ub(4) + 1) * 16;
  int width = int(in.ub(12));
  int block_h = int(in.ub(4) + 1) * 16;
  int height = int(in.ub(12));
  if (!in.ok()) return fail("screen video: header cut short");
  if (width == 0 || height == 0) return fail("screen video: empty picture");
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rgb_.assign(size_t(width) * size_t(height) * 3, 0);
  }
  // Block rows run from the bottom of the picture upwards.
  for (int bottom = 0; bottom < height; bottom += block_h) {
    // The topmost blocks are cut to fit: a height of 100 with 64-pixel blocks gives rows of 64 and
    // 36.
    int h = height - bottom < block_h ? height - bottom : block_h;
    for (int x = 0; x < width; x += block_w) {
      int w = width - x < block_w ? width - x : block_w;
      uint16_t size = in.u16_be();
      ByteSpan data = in.bytes(size);
      if (!in.ok()) return fail("screen video: picture cut short");
      if (size == 0) continue;  // unchanged since the last frame
      // Converts the distance from the bottom to a top-down row: with height 100, bottom 64 and h
      // 36, the block starts at row 0.
      if (!decode_block(data, x, height - bottom - h, w, h)) return false;
    }
  }
  return true;
}

bool ScreenVideoDecoder::decode_block(ByteSpan zlib, int x, int top, int w, int h) {
  size_t expected = size_t(w) * size_t(h) * 3;
  InflateResult pixels = zlib_inflate(zlib, expected);
  // Checked before any pixel is written, so a damaged block leaves its area as it was.
  if (pixels.bytes.size() != expected) return fail("screen video: damaged block");
  const uint8_t* src = pixels.bytes.data();
  // The source runs on continuously while the destination climbs from the block's last row.
  for (int row = h - 1; row >= 0; --row) {
    uint8_t* dst = rgb_.data() + (size_t(top + row) * size_t(width_) + size_t(x)) * 3;
    for (int c = 0; c < w; ++c, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return true;
}

Picture ScreenVideoDecoder::picture() const {
  Picture p;
  if (rgb_.empty()) return p;
  p.width = width_;
  p.height = height_;
  p.is_rgb = true;
  // Points into rgb_, so the view shows later decodes and must not outlive the decoder or a change
  // of size.
  p.rgb = Plane{rgb_.data(), width_ * 3, width_, height_};
  return p;
}

}  // namespace

std::unique_ptr<VideoDecoder> create_screen_video_decoder() { return std::make_unique<ScreenVideoDecoder>(); }

}  // namespace brelvin::media
