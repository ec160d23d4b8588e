// Paths flattened into device-space line edges, the rasteriser's input.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/geometry.h"
#include "base/numeric.h"
#include "render/vector_shape.h"

namespace brelvin::render {

struct Edge {
  float x0, y0, x1, y1;  // y0 < y1
  int winding;           // +1 downwards in the source, -1 upwards
};

class EdgeBuilder {
 public:
  // Flattening tolerance in device pixels.
  static constexpr float kTolerance = 0.2f;

  void add_line(Point a, Point b);
  // Every path edge, transformed; open sub-paths are used as they are
  // (fills of the format's shapes are edge sets, not closed loops).
  void add_path(const Path& path, const Matrix& m);
  // A closed polygon in device space.
  void add_polygon(const Point* pts, size_t n);
  const std::vector<Edge>& edges() const { return edges_; }
  IRect bounds() const;
  void clear() { edges_.clear(); }

 private:
  std::vector<Edge> edges_;
  float x_min_ = 1e30f, y_min_ = 1e30f, x_max_ = -1e30f, y_max_ = -1e30f;
};

// Quadratic curve subdivided into lines within tolerance; calls out for each
// point after the start.
template <typename F>
void flatten_quad(Point p0, Point c, Point p1, float tolerance, F&& out) {
  float ddx = p0.x - 2 * c.x + p1.x, ddy = p0.y - 2 * c.y + p1.y;
  float dd = std::sqrt(ddx * ddx + ddy * ddy);
  // A quadratic strays at most dd/4 from its chord; n pieces cut that by n².
  int n = std::clamp(saturate_ceil<int>(std::sqrt(dd / (4 * tolerance))), 1, 64);
  for (int i = 1; i <= n; ++i) {
    float t = float(i) / n, u = 1 - t;
    out(Point{u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
  }
}

}  // namespace brelvin::render
