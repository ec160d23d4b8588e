#include "render/renderer.h"

#include "render/stroker.h"

namespace brelvin::render {

void Renderer::draw(const VectorShape& shape, const Matrix& m, const ColorTransform& cx, float stage_scale) {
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
    canvas_.fill(edges_.edges(), layer.stroke ? false : layer.even_odd, paint);
  }
}

IRect Renderer::device_bounds(const VectorShape& shape, const Matrix& m, float stage_scale) {
  IRect r;
  for (const Layer& layer : shape.layers) {
    EdgeBuilder e;
    e.add_path(layer.path, m);
    IRect b = e.bounds();
    if (layer.stroke && !b.empty()) {
      int pad = int(stroke_width_px(layer.style, m, stage_scale) / 2 + 2);
      b = {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
    }
    r = r.united(b);
  }
  return r;
}

}  // namespace brelvin::render
