/*
 * Blends a morph's start and end shapes, and computes the box that goes with a blend. set_ratio
 * rebuilds current_ from the definition each time and passes each layer through the mixing
 * helpers, so successive ratios don't accumulate rounding error. bounds works from the stored
 * ratio and the two definition boxes instead of the blended points.
 */
#include "display/leaf_objects.h"

#include <cmath>

namespace brelvin::display {
namespace {

float mixf(float a, float b, float t) { return a + (b - a) * t; }
// With t between 0 and 1 the rounded result stays within a byte: 200 to 100 at 0.25 gives 175.
uint8_t mix8(uint8_t a, uint8_t b, float t) { return uint8_t(std::lround(a + (b - a) * t)); }
Rgba mix_color(Rgba a, Rgba b, float t) { return {mix8(a.r, b.r, t), mix8(a.g, b.g, t), mix8(a.b, b.b, t), mix8(a.a, b.a, t)}; }
Matrix mix_matrix(const Matrix& a, const Matrix& b, float t) {
  return {mixf(float(a.a), float(b.a), t), mixf(float(a.b), float(b.b), t), mixf(float(a.c), float(b.c), t),
          mixf(float(a.d), float(b.d), t), mixf(float(a.tx), float(b.tx), t), mixf(float(a.ty), float(b.ty), t)};
}

render::Paint mix_paint(const render::Paint& a, const render::Paint& b, float t) {
  // Copying the start first means whatever is not mixed below, surplus gradient stops included,
  // keeps its start value.
  render::Paint p = a;
  p.color = mix_color(a.color, b.color, t);
  p.matrix = mix_matrix(a.matrix, b.matrix, t);
  for (size_t i = 0; i < p.gradient.stops.size() && i < b.gradient.stops.size(); ++i) {
    p.gradient.stops[i].ratio = mix8(a.gradient.stops[i].ratio, b.gradient.stops[i].ratio, t);
    p.gradient.stops[i].color = mix_color(a.gradient.stops[i].color, b.gradient.stops[i].color, t);
  }
  p.gradient.focal = mixf(a.gradient.focal, b.gradient.focal, t);
  return p;
}

}  // namespace

MorphObject::MorphObject(const swf::MorphShapeDef& def) : DisplayObject(ObjectKind::MorphShape), def_(def) {
  // Fills current_ from the start shape, so the object has geometry before a first ratio arrives.
  set_ratio(0);
}

// The parser gives start and end layers the same verbs; a layer that does not
// match is drawn as its start.
void MorphObject::set_ratio(uint16_t ratio) {
  DisplayObject::set_ratio(ratio);
  // 65535 maps to exactly 1, the end shape, and 0 to the start.
  float t = ratio / 65535.f;
  current_ = def_.start;
  for (size_t i = 0; i < current_.layers.size() && i < def_.end.layers.size(); ++i) {
    render::Layer& l = current_.layers[i];
    const render::Layer& e = def_.end.layers[i];
    l.paint = mix_paint(l.paint, e.paint, t);
    l.style.width = mixf(l.style.width, e.style.width, t);
    // Paint and width are mixed by now; only the points of an unmatched layer stay at their start,
    // since they can't be paired by index.
    if (l.path.points.size() != e.path.points.size()) continue;
    for (size_t k = 0; k < l.path.points.size(); ++k) {
      l.path.points[k].x = mixf(l.path.points[k].x, e.path.points[k].x, t);
      l.path.points[k].y = mixf(l.path.points[k].y, e.path.points[k].y, t);
    }
  }
}

swf::Rect MorphObject::bounds() const {
  float t = ratio() / 65535.f;
  const swf::Rect& a = def_.start_bounds;
  const swf::Rect& b = def_.end_bounds;
  auto m = [t](int32_t x, int32_t y) { return int32_t(std::lround(x + (y - x) * t)); };
  return {m(a.x_min, b.x_min), m(a.x_max, b.x_max), m(a.y_min, b.y_min), m(a.y_max, b.y_max)};
}

}  // namespace brelvin::display
