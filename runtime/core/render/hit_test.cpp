/*
 * Decides whether a point lies on a shape, stopping at the first layer that is hit. Fill layers
 * are flattened into edges and tested by winding number, while stroke layers are tested by
 * distance to their centre line.
 */
#include "render/hit_test.h"

#include <cmath>

#include "render/edges.h"

namespace brelvin::render {
namespace {

// Winding number of the edges around p (a ray to the right).
int winding_at(const std::vector<Edge>& edges, Point p) {
  int w = 0;
  for (const Edge& e : edges) {
    // The range includes y0 but not y1, so a vertex joining edges 0..10 and 10..20 counts once at
    // y = 10. It also rules out a zero height in the division.
    if (p.y < e.y0 || p.y >= e.y1) continue;
    float x = e.x0 + (p.y - e.y0) / (e.y1 - e.y0) * (e.x1 - e.x0);
    if (x > p.x) w += e.winding;
  }
  return w;
}

float distance_to_segment(Point p, Point a, Point b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  // Clamping t measures to the nearer end when p lies beyond the segment; a segment of no length
  // is treated as a point.
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.f, 1.f) : 0.f;
  float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool near_stroke(const Layer& layer, Point p) {
  // Strokes thinner than 20 count as 20 wide, so a width of 2 is still hit up to 10 away.
  float hw = std::max(layer.style.width, 20.f) / 2;
  Point pen{};
  size_t pi = 0;
  for (Path::Verb v : layer.path.verbs) {
    if (v == Path::Move) {
      pen = layer.path.points[pi++];
    } else if (v == Path::Line) {
      Point q = layer.path.points[pi++];
      if (distance_to_segment(p, pen, q) <= hw) return true;
      pen = q;
    } else {
      Point c = layer.path.points[pi], e = layer.path.points[pi + 1];
      pi += 2;
      Point prev = pen;
      bool hit = false;
      // The callback cannot return from near_stroke, so it sets hit and the remaining pieces still
      // run.
      flatten_quad(pen, c, e, 10.f, [&](Point q) {
        if (distance_to_segment(p, prev, q) <= hw) hit = true;
        prev = q;
      });
      if (hit) return true;
      pen = e;
    }
  }
  return false;
}

}  // namespace

bool shape_contains(const VectorShape& shape, Point p) {
  EdgeBuilder e;
  for (const Layer& layer : shape.layers) {
    if (layer.stroke) {
      if (near_stroke(layer, p)) return true;
      continue;
    }
    // Each layer needs its own edges, or the windings of separate layers would add up.
    e.clear();
    e.add_path(layer.path, Matrix{});
    int w = winding_at(e.edges(), p);
    // A winding of 2 is inside under the non-zero rule but outside under even-odd.
    if (layer.even_odd ? (w & 1) : w != 0) return true;
  }
  return false;
}

}  // namespace brelvin::render
