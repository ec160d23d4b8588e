// A decoded picture: premultiplied RGBA, rows top to bottom.
#pragma once
#include <cstdint>
#include <vector>

namespace brelvin::media {

class Bitmap {
 public:
  // Pictures beyond this many pixels are refused by every decoder (the
  // format's own players stop at the same count).
  static constexpr uint64_t kMaxPixels = 16777215;

  Bitmap() = default;
  Bitmap(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4) {}
  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t* row(int y) { return pixels_.data() + size_t(y) * width_ * 4; }
  const uint8_t* row(int y) const { return pixels_.data() + size_t(y) * width_ * 4; }
  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace brelvin::media
