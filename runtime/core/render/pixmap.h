// A rectangle of premultiplied RGBA pixels (memory order R, G, B, A) placed
// at (x, y) on the canvas: an object's offscreen picture while its filters
// run.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace brelvin::render {

struct Pixmap {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;

  Pixmap() = default;
  explicit Pixmap(const IRect& r)
      : x(r.x0), y(r.y0), width(r.x1 - r.x0), height(r.y1 - r.y0), pixels(size_t(width) * height, 0) {}
  IRect rect() const { return {x, y, x + width, y + height}; }
  uint32_t* row(int y_in) { return pixels.data() + size_t(y_in) * width; }
  const uint32_t* row(int y_in) const { return pixels.data() + size_t(y_in) * width; }
};

// Each channel of a premultiplied pixel times v/255, rounded.
inline uint32_t times255(uint32_t p, uint32_t v) {
  auto ch = [&](int i) { return (((p >> (8 * i)) & 255) * v + 127) / 255 << (8 * i); };
  return ch(0) | ch(1) | ch(2) | ch(3);
}

}  // namespace brelvin::render
