#include "render/renderer.h"

#include <algorithm>
#include <cmath>

#include "render/stroker.h"

namespace brelvin::render {

void Renderer::draw(const VectorShape& shape, const Matrix& m, const ColorTransform& cx, float stage_scale,
                    Canvas::Blend blend) {
  for (const Layer& layer : shape.layers) {
    if (layer.path.empty()) continue;
    edges_.clear();
    if (layer.stroke) {
      stroke_path(layer.path, m, layer.style, stroke_width_px(layer.style, m, stage_scale), edges_);
    } else {
      edges_.add_path(layer.path, m);
    }
    if (edges_.edges().empty()) continue;
    if (edges_.bounds().intersected(canvas_.clip()).empty()) continue;
    PaintSource paint(layer.paint, m, cx);
    canvas_.fill(edges_.edges(), layer.stroke ? false : layer.even_odd, paint, blend);
  }
}

// From the transformed points, control points included: a curve stays
// inside the hull of its points, so this covers it without flattening.
IRect Renderer::device_bounds(const VectorShape& shape, const Matrix& m, float stage_scale) {
  IRect r;
  for (const Layer& layer : shape.layers) {
    if (layer.path.points.empty()) continue;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Point& p : layer.path.points) {
      Point q = m.apply(p);
      if (!(q.x == q.x) || !(q.y == q.y)) continue;
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    if (x0 > x1) continue;
    constexpr float kLimit = 1 << 22;
    IRect b{int(std::floor(std::max(x0, -kLimit))), int(std::floor(std::max(y0, -kLimit))),
            int(std::ceil(std::min(x1, kLimit))) + 1, int(std::ceil(std::min(y1, kLimit))) + 1};
    if (layer.stroke && !b.empty()) {
      int pad = int(stroke_width_px(layer.style, m, stage_scale) / 2 + 2);
      b = {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
    }
    r = r.united(b);
  }
  return r;
}

}  // namespace brelvin::render
