// Draws a vector shape onto a canvas: each layer's fill or stroke in order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/geometry.h"
#include "render/canvas.h"
#include "render/filter.h"
#include "render/vector_shape.h"

namespace brelvin::render {

class Renderer {
 public:
  explicit Renderer(Canvas& canvas) : canvas_(canvas) {}
  Canvas& canvas() { return canvas_; }
  // to_device: shape space (twips) to device pixels; stage_scale: device
  // pixels per stage pixel (for strokes that ignore scaling).
  void draw(const VectorShape& shape, const Matrix& to_device, const ColorTransform& cx, float stage_scale);

  // An object drawn as a group: begin_group before its drawing (limited to
  // `area`); end_group runs its filters, applies its colour transform to the
  // whole picture and combines it with what is below in its blend mode
  // (Alpha and Erase only within `own`, the object's own bounds).
  void begin_group(const IRect& area) { canvas_.begin_group(area); }
  void end_group(const std::vector<Filter>& filters, const ColorTransform& cx, Canvas::Blend blend, const IRect& own,
                 float stage_scale);
  // Device bounds of a shape (strokes included, roughly).
  static IRect device_bounds(const VectorShape& shape, const Matrix& to_device, float stage_scale);

  // Scan conversion costs one step per edge on each sub-scanline it crosses;
  // a renderer spends at most this many, so no single frame's drawing can
  // take seconds (one shape of a million tall edges would cost billions).
  // Layers past the allowance are left out.
  static constexpr uint64_t kMaxScanSteps = 10'000'000;
  // Edges of the largest layer left out so far (0: everything was drawn).
  size_t refused_edges() const { return refused_edges_; }

 private:
  Canvas& canvas_;
  EdgeBuilder edges_;
  uint64_t scan_steps_left_ = kMaxScanSteps;
  size_t refused_edges_ = 0;
};

}  // namespace brelvin::render
