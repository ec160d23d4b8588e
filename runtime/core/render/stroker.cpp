/*
 * Turns a path into filled polygons that together cover its stroke. stroke_path maps the points to
 * device space, flattens curves and hands each run between Moves to stroke_polyline, which cuts it
 * into bands, adds joins where bands meet and finishes with caps or a closing join. The pieces go
 * through Outline, which gives them one winding before they reach the EdgeBuilder, so overlaps do
 * not cancel out. stroke_width_px works out the device width separately.
 */
#include "render/stroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numeric.h"

namespace brelvin::render {
namespace {

struct Vec {
  float x, y;
};
Vec sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point add(Point p, Vec v, float s) { return {p.x + v.x * s, p.y + v.y * s}; }
float cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

class Outline {
 public:
  explicit Outline(EdgeBuilder& out) : out_(out) {}
  // The loop sums twice the signed area; a negative sum means the points run the other way round,
  // so they are reversed in the caller's own vector. The square (0,0), (1,0), (1,1), (0,1) gives 2
  // and stays as it is.
  void polygon(std::vector<Point>& pts) {
    float area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % pts.size()];
      area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    out_.add_polygon(pts.data(), pts.size());
  }
  void quad(Point a, Point b, Point c, Point d) {
    pts_ = {a, b, c, d};
    polygon(pts_);
  }
  void triangle(Point a, Point b, Point c) {
    pts_ = {a, b, c};
    polygon(pts_);
  }
  void circle(Point c, float r) {
    // The number of sides grows with the radius: r = 4 gives 14, and from about r = 38 it stays at
    // 64.
    int n = std::clamp(saturate<int>(r * 1.5 + 8), 8, 64);
    pts_.clear();
    for (int i = 0; i < n; ++i) {
      float t = 6.2831853f * i / n;
      pts_.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    polygon(pts_);
  }

 private:
  EdgeBuilder& out_;
  std::vector<Point> pts_;
};

void join(Outline& o, Point v, Vec d1, Vec d2, float hw, const StrokeStyle& st) {
  float cr = cross(d1, d2), dt = dot(d1, d2);
  // The test on dt keeps a reversal, whose cross product is also near zero, from passing as
  // straight.
  if (dt > 0 && std::fabs(cr) * hw < 0.05f) return;  // nearly straight: no visible gap
  Vec n1{-d1.y, d1.x}, n2{-d2.y, d2.x};
  // A positive cross product means the line turns towards n1, so the gap opens on the opposite
  // side: d1 = (1, 0) and d2 = (0, 1) give cr = 1, n1 = (0, 1) and the outer side (0, -1).
  float s = cr > 0 ? -1.f : 1.f;  // the outer side
  Point a = add(v, n1, hw * s), b = add(v, n2, hw * s);
  if (st.join == Join::Round) {
    // Where a chord across the join's arc strays less than a tenth of a
    // pixel from it (the joins inside a flattened curve), a wedge will do.
    float half_cos = std::sqrt(std::max(0.f, (1 + dt) / 2));
    if (hw * (1 - half_cos) < 0.1f) o.triangle(v, a, b);
    else o.circle(v, hw);
    return;
  }
  if (st.join == Join::Miter) {
    Vec m{n1.x + n2.x, n1.y + n2.y};
    float len = std::sqrt(dot(m, m));
    // At a full reversal the normals cancel and the tip would lie infinitely far away, so the
    // bevel at the end is drawn.
    if (len > 1e-6f) {
      // A right-angle turn has len 1.414, so ratio is 1.414 and the tip lies 1.414 * hw from v. A
      // ratio above the limit also ends as a bevel.
      float ratio = 2 / len;  // 1 / cos(half the angle between the normals)
      if (ratio <= std::max(1.f, st.miter_limit)) {
        Point tip = add(v, m, s * hw * ratio / len);
        o.quad(v, a, tip, b);
        return;
      }
    }
  }
  o.triangle(v, a, b);
}

void cap(Outline& o, Point p, Vec d, float hw, Cap c) {
  // d points outwards from the line's end.
  if (c == Cap::Round) {
    o.circle(p, hw);
  } else if (c == Cap::Square) {
    Vec n{-d.y, d.x};
    o.quad(add(p, n, hw), add(add(p, n, hw), d, hw), add(add(p, n, -hw), d, hw), add(p, n, -hw));
  }
}

void stroke_polyline(Outline& o, std::vector<Point>& pts, float hw, const StrokeStyle& st) {
  // Drop repeated points so every segment has a direction.
  std::vector<Point> p;
  for (const Point& q : pts)
    if (p.empty() || std::fabs(q.x - p.back().x) > 1e-3f || std::fabs(q.y - p.back().y) > 1e-3f) p.push_back(q);
  // A line that never leaves its first point has no direction: it becomes a dot or an axis-aligned
  // square, by the start cap alone, and nothing for Cap::None.
  if (p.size() == 1) {
    if (st.start_cap == Cap::Round) o.circle(p[0], hw);
    else if (st.start_cap == Cap::Square) o.quad({p[0].x - hw, p[0].y - hw}, {p[0].x + hw, p[0].y - hw}, {p[0].x + hw, p[0].y + hw}, {p[0].x - hw, p[0].y + hw});
    return;
  }
  if (p.size() < 2) return;
  bool closed = p.size() > 2 && std::fabs(p.front().x - p.back().x) < 0.01f && std::fabs(p.front().y - p.back().y) < 0.01f;
  // Snapped before the directions are computed, so that the last segment ends exactly where the
  // closing join is placed.
  if (closed) p.back() = p.front();
  std::vector<Vec> dirs;
  std::vector<float> lens;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    Vec d = sub(p[i + 1], p[i]);
    float len = std::sqrt(dot(d, d));
    dirs.push_back({d.x / len, d.y / len});
    lens.push_back(len);
  }
  // Segments meeting at gentle vertices (the pieces of a flattened curve)
  // become one band whose sides follow both segments' offsets; a vertex is
  // gentle when the wedge a join would add is under a tenth of a pixel and
  // the turn's radius exceeds the half width (so the inner side cannot fold).
  auto gentle = [&](size_t v) {
    float dt = dot(dirs[v - 1], dirs[v]);
    if (dt <= 0) return false;
    if (hw * (1 - std::sqrt((1 + dt) / 2)) >= 0.1f) return false;
    // Rounding can push the dot product of two unit vectors just over 1, where acos gives NaN.
    float theta = std::acos(std::min(1.f, dt));
    // A turn of theta over a length len has a radius of about len / theta. With hw = 4 and theta =
    // 0.2, both segments must be at least 0.8 pixels long.
    return std::min(lens[v - 1], lens[v]) >= theta * hw;
  };
  auto offset = [&](size_t v, size_t first, size_t last) {
    // The two ends of a band use the normal of their one segment within it, which also keeps the
    // index inside dirs at the last point.
    Vec n1{-dirs[v == first ? v : v - 1].y, dirs[v == first ? v : v - 1].x};
    if (v == first || v == last) return Vec{n1.x * hw, n1.y * hw};
    Vec n2{-dirs[v].y, dirs[v].x};
    Vec m{n1.x + n2.x, n1.y + n2.y};
    // Only gentle vertices get here, so dt > 0 and dot(m, m) = 2 + 2 * dt is above 2: the division
    // is sound.
    float k = 2 * hw / dot(m, m);  // length hw / cos(half the turn)
    return Vec{m.x * k, m.y * k};
  };
  const size_t segments = dirs.size();
  std::vector<Point> band;
  size_t first = 0;
  for (size_t v = 1; v <= segments; ++v) {
    if (v < segments && gentle(v)) continue;
    band.clear();
    for (size_t k = first; k <= v; ++k) band.push_back(add(p[k], offset(k, first, v), 1));
    // Back along the other side to close the band. Testing before the decrement lets the unsigned
    // k reach first, even when that is 0.
    for (size_t k = v + 1; k-- > first;) band.push_back(add(p[k], offset(k, first, v), -1));
    o.polygon(band);
    if (v < segments) join(o, p[v], dirs[v - 1], dirs[v], hw, st);
    first = v;
  }
  // Bands do not run through the start point of a closed line, so that corner gets a join however
  // gentle it is.
  if (closed) {
    join(o, p[0], dirs.back(), dirs.front(), hw, st);
  } else {
    cap(o, p.front(), {-dirs.front().x, -dirs.front().y}, hw, st.start_cap);
    cap(o, p.back(), dirs.back(), hw, st.end_cap);
  }
}

}  // namespace

float stroke_width_px(const StrokeStyle& style, const Matrix& m, float stage_scale) {
  if (style.width <= 0) return 1;  // hairline
  double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
  double scale;
  // The square root of the area scale stands for both axes: scaling by 2 and 8 gives 4.
  if (style.scale_x && style.scale_y) scale = std::sqrt(std::fabs(m.determinant()));
  else if (style.scale_x) scale = sx;
  else if (style.scale_y) scale = sy;
  else scale = stage_scale / 20.0;
  return std::max(1.f, float(style.width * scale));
}

void stroke_path(const Path& path, const Matrix& m, const StrokeStyle& style, float width_px, EdgeBuilder& out) {
  Outline o(out);
  float hw = width_px / 2;
  std::vector<Point> poly;
  Point pen{};
  size_t pi = 0;
  // A Move ends the running line, so each subpath gets its own caps or closing join; the last one
  // needs the call after the loop.
  auto flush = [&] {
    if (!poly.empty()) stroke_polyline(o, poly, hw, style);
    poly.clear();
  };
  for (Path::Verb v : path.verbs) {
    if (v == Path::Move) {
      flush();
      pen = m.apply(path.points[pi++]);
      poly.push_back(pen);
    } else if (v == Path::Line) {
      pen = m.apply(path.points[pi++]);
      if (poly.empty()) poly.push_back(pen);
      poly.push_back(pen);
    } else {
      Point c = m.apply(path.points[pi]), e = m.apply(path.points[pi + 1]);
      pi += 2;
      if (poly.empty()) poly.push_back(pen);
      flatten_quad(pen, c, e, EdgeBuilder::kTolerance, [&](Point q) { poly.push_back(q); });
      pen = e;
    }
  }
  flush();
}

}  // namespace brelvin::render
