/*
 * Turns paths and polygons into line edges for the rasterizer. Curves are transformed first and
 * flattened afterwards, so the tolerance holds in device pixels, and every line ends up in
 * add_line, which limits the coordinates, widens the bounds and stores the edge pointing down.
 */
#include "render/edges.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace brelvin::render {
namespace {
// Far outside any canvas, small enough that float maths stays exact enough.
constexpr float kLimit = 1 << 22;
float clampf(float v) {
  // Tested first because std::clamp would pass NaN through.
  if (!(v == v)) return 0;  // NaN
  return std::clamp(v, -kLimit, kLimit);
}
}  // namespace

void EdgeBuilder::add_line(Point a, Point b) {
  a = {clampf(a.x), clampf(a.y)};
  b = {clampf(b.x), clampf(b.y)};
  // Done before horizontal lines are dropped, so they still count towards bounds().
  x_min_ = std::min({x_min_, a.x, b.x});
  x_max_ = std::max({x_max_, a.x, b.x});
  y_min_ = std::min({y_min_, a.y, b.y});
  y_max_ = std::max({y_max_, a.y, b.y});
  if (a.y == b.y) return;  // horizontal edges cross no scanline
  // Swapping the ends keeps y0 < y1, which later divisions by the height rely on; winding
  // remembers the original direction.
  if (a.y < b.y)
    edges_.push_back({a.x, a.y, b.x, b.y, 1});
  else
    edges_.push_back({b.x, b.y, a.x, a.y, -1});
}

// Move and Line take one point each and a curve takes two, so points must match verbs exactly.
void EdgeBuilder::add_path(const Path& path, const Matrix& m) {
  Point pen{};
  size_t pi = 0;
  for (Path::Verb v : path.verbs) {
    if (v == Path::Move) {
      pen = m.apply(path.points[pi++]);
    } else if (v == Path::Line) {
      Point p = m.apply(path.points[pi++]);
      add_line(pen, p);
      pen = p;
    } else {
      Point c = m.apply(path.points[pi]);
      Point p = m.apply(path.points[pi + 1]);
      pi += 2;
      Point prev = pen;
      flatten_quad(pen, c, p, kTolerance, [&](Point q) {
        add_line(prev, q);
        prev = q;
      });
      pen = p;
    }
  }
}

void EdgeBuilder::add_polygon(const Point* pts, size_t n) {
  for (size_t i = 0; i < n; ++i) add_line(pts[i], pts[(i + 1) % n]);
}

IRect EdgeBuilder::bounds() const {
  // The extents start inverted, so this means no line was added. Otherwise x from 2.3 to 10 gives
  // 2 to 11. clear() drops the edges but leaves these extents as they are.
  if (x_min_ > x_max_) return {};
  return {saturate_floor<int>(x_min_), saturate_floor<int>(y_min_), saturate_ceil<int>(x_max_ + 1.0),
          saturate_ceil<int>(y_max_ + 1.0)};
}

}  // namespace brelvin::render
