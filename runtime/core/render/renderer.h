// Draws a vector shape onto a canvas: each layer's fill or stroke in order.
#pragma once
#include "base/geometry.h"
#include "render/canvas.h"
#include "render/vector_shape.h"

namespace brelvin::render {

class Renderer {
 public:
  explicit Renderer(Canvas& canvas) : canvas_(canvas) {}
  Canvas& canvas() { return canvas_; }
  // to_device: shape space (twips) to device pixels; stage_scale: device
  // pixels per stage pixel (for strokes that ignore scaling).
  void draw(const VectorShape& shape, const Matrix& to_device, const ColorTransform& cx, float stage_scale,
            Canvas::Blend blend = Canvas::Blend::Normal);
  // Device bounds of a shape (strokes included, roughly).
  static IRect device_bounds(const VectorShape& shape, const Matrix& to_device, float stage_scale);

 private:
  Canvas& canvas_;
  EdgeBuilder edges_;
};

}  // namespace brelvin::render
