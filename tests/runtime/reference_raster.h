// An independent reference renderer for the renderer tests: brute-force
// supersampling (8 x 8 samples per pixel) of exact geometric predicates,
// in floating point, with none of the production renderer's code.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/geometry.h"

namespace brelvin::test {

struct RefColor {
  double r = 0, g = 0, b = 0, a = 0;  // straight, 0..1
};

// Where a shape is, as a predicate on pixel-space points.
using Inside = std::function<bool(double x, double y)>;
// What colour it has at a point.
using Shade = std::function<RefColor(double x, double y)>;

class RefImage {
 public:
  RefImage(int w, int h, RefColor background);
  // Composites shade over the image where inside holds, weighted by the
  // fraction of samples inside (and by `mask` when given).
  void draw(const Inside& inside, const Shade& shade, const Inside* mask = nullptr);
  std::vector<uint8_t> rgba8() const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<RefColor> px_;  // premultiplied
};

// Predicates.
Inside polygon_inside(std::vector<std::pair<double, double>> pts, bool even_odd);
// Several closed rings filled together (holes by winding rule).
Inside rings_inside(std::vector<std::vector<std::pair<double, double>>> rings, bool even_odd);
Inside capsule_union(std::vector<std::pair<double, double>> polyline, double half_width);
Inside both(Inside a, Inside b);
Inside either(Inside a, Inside b);

// A quadratic curve as points, for building polygons.
void append_quad(std::vector<std::pair<double, double>>& pts, double cx, double cy, double x, double y, int steps = 64);

// Paints.
Shade solid(RefColor c);
struct RefStop {
  double t;
  RefColor c;
};
enum class RefSpread { Pad, Reflect, Repeat };
Shade linear(double x0, double y0, double x1, double y1, std::vector<RefStop> stops, RefSpread spread);
Shade radial(double cx, double cy, double r, std::vector<RefStop> stops, RefSpread spread);
// Focal point at (fx, cy) on the horizontal axis through the centre.
Shade focal(double cx, double cy, double r, double fx, std::vector<RefStop> stops);
// Nearest-texel bitmap: texel (u, v) covers pixels [ox + u*scale, ...).
Shade texels(const std::vector<uint8_t>& rgba, int w, int h, double ox, double oy, double scale, bool repeat);

RefColor rgb(int r, int g, int b, int a = 255);
RefColor transform(RefColor c, const ColorTransform& cx);
RefColor mix(RefColor a, RefColor b, double t);

}  // namespace brelvin::test
