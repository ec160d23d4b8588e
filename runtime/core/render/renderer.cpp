/*
 * Draws each layer of a shape by turning its path into device-space edges, checking them against
 * the clip and a scan budget, and filling them through a PaintSource. The edge list is reused from
 * layer to layer, while the budget is shared by all draws of one Renderer and is not refilled.
 * Closing a group filters and tints its picture before compositing it.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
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
    const IRect& clip = canvas_.clip();
    if (edges_.bounds().intersected(clip).empty()) continue;
    uint64_t steps = 0;
    for (const Edge& e : edges_.edges()) {
      // Only rows inside the clip count: an edge from y = 10 to 20 well within it costs 10 * 4 + 1
      // = 41 steps.
      double rows = std::min<double>(e.y1, clip.y1) - std::max<double>(e.y0, clip.y0);
      if (rows > 0) steps += uint64_t(rows * kSubRows) + 1;
    }
    // A refused layer spends nothing, so cheaper layers after it can still be drawn.
    if (steps > scan_steps_left_) {
      refused_edges_ = std::max(refused_edges_, edges_.edges().size());
      continue;
    }
    scan_steps_left_ -= steps;
    PaintSource paint(layer.paint, m, cx);
    // Strokes ignore even_odd, which would punch holes where an outline overlaps itself.
    canvas_.fill(edges_.edges(), layer.stroke ? false : layer.even_odd, paint);
  }
}

void Renderer::end_group(const std::vector<Filter>& filters, const ColorTransform& cx, Canvas::Blend blend,
                         const IRect& own, float stage_scale) {
  Pixmap picture = canvas_.end_group();
  apply_filters(picture, filters, stage_scale);
  // Runs after the filters so that the colours they add are transformed too.
  if (!cx.identity()) apply_color_transform(picture, cx);
  bool whole_area = blend == Canvas::Blend::Alpha || blend == Canvas::Blend::Erase;
  canvas_.composite(picture, blend, whole_area ? own : picture.rect());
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
      // Only a NaN differs from itself. If every point is skipped, x0 stays above x1 and the layer
      // is left out below.
      if (!(q.x == q.x) || !(q.y == q.y)) continue;
      x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    if (x0 > x1) continue;
    // Keeps the casts to int in range, with room for the stroke padding, which has the same limit.
    constexpr float kLimit = 1 << 22;
    IRect b{int(std::floor(std::max(x0, -kLimit))), int(std::floor(std::max(y0, -kLimit))),
            int(std::ceil(std::min(x1, kLimit))) + 1, int(std::ceil(std::min(y1, kLimit))) + 1};
    if (layer.stroke && !b.empty()) {
      int pad = std::min(saturate<int>(stroke_width_px(layer.style, m, stage_scale) / 2 + 2), 1 << 22);
      b = {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
    }
    r = r.united(b);
  }
  return r;
}

}  // namespace brelvin::render
