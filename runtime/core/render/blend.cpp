#include "render/blend.h"

#include <algorithm>
#include <cmath>

namespace brelvin::render {
namespace {

float separable(Canvas::Blend mode, float s, float d) {  // straight colours 0..1
  switch (mode) {
    case Canvas::Blend::Multiply: return s * d;
    case Canvas::Blend::Screen: return s + d - s * d;
    case Canvas::Blend::Lighten: return std::max(s, d);
    case Canvas::Blend::Darken: return std::min(s, d);
    case Canvas::Blend::Difference: return std::fabs(s - d);
    case Canvas::Blend::Hardlight: return s <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case Canvas::Blend::Overlay: return d <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    default: return s;
  }
}

}  // namespace

// One premultiplied source pixel over one destination pixel in a blend
// mode: separable modes as cs(1-ab) + cb(1-as) + as ab B(cs, cb); add and
// subtract per channel; invert turns the destination where the source is.
uint32_t blend_pixel(Canvas::Blend mode, uint32_t src, uint32_t dst) {
  float s[4], d[4], o[4];
  for (int i = 0; i < 4; ++i) s[i] = float((src >> (8 * i)) & 255) / 255, d[i] = float((dst >> (8 * i)) & 255) / 255;
  float sa = s[3], da = d[3];
  if (mode == Canvas::Blend::Add) {
    for (int i = 0; i < 4; ++i) o[i] = std::min(1.f, s[i] + d[i]);
  } else if (mode == Canvas::Blend::Subtract) {
    for (int i = 0; i < 3; ++i) o[i] = std::max(0.f, d[i] - s[i]);
    o[3] = da;
  } else if (mode == Canvas::Blend::Invert) {
    for (int i = 0; i < 3; ++i) o[i] = d[i] * (1 - sa) + (da - d[i]) * sa;
    o[3] = da;
  } else {
    for (int i = 0; i < 3; ++i) {
      float cs = sa > 0 ? s[i] / sa : 0, cb = da > 0 ? d[i] / da : 0;
      o[i] = s[i] * (1 - da) + d[i] * (1 - sa) + sa * da * separable(mode, cs, cb);
    }
    o[3] = sa + da - sa * da;
  }
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= uint32_t(std::clamp(o[i], 0.f, 1.f) * 255 + 0.5f) << (8 * i);
  return out;
}

}  // namespace brelvin::render
