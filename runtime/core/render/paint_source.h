// A paint made ready for one draw: colour transform applied, gradient ramp
// built, device-to-paint matrix inverted. Produces premultiplied RGBA.
#pragma once
#include <cstdint>

#include "base/geometry.h"
#include "media/bitmap.h"
#include "render/vector_shape.h"

namespace brelvin::render {

class PaintSource {
 public:
  // shape_to_device: the shape's own space to device pixels.
  PaintSource(const Paint& paint, const Matrix& shape_to_device, const ColorTransform& cx);
  // Fills out[0 .. x1-x0) with the premultiplied colours of row y.
  void shade(int y, int x0, int x1, uint32_t* out) const;
  bool solid() const { return kind_ == Paint::Kind::Solid; }
  uint32_t color() const { return color_; }  // of a solid paint
  bool invisible() const { return invisible_; }

 private:
  void shade_gradient(int y, int x0, int x1, uint32_t* out) const;
  void shade_bitmap(int y, int x0, int x1, uint32_t* out) const;
  uint32_t texel(int x, int y) const;

  Paint::Kind kind_;
  uint32_t color_ = 0;
  bool invisible_ = false;
  Matrix inverse_;  // device → paint space
  uint32_t ramp_[256];
  Spread spread_ = Spread::Pad;
  float focal_ = 0;
  const Bitmap* bitmap_ = nullptr;
  bool repeat_ = true, smooth_ = true;
  ColorTransform cx_;
  bool cx_identity_ = true;
};

// Packing of premultiplied pixels in memory order R, G, B, A.
inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
uint32_t premultiply(Rgba c);

}  // namespace brelvin::render
