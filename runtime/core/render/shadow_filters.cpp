// Drop shadow, glow, bevel and their gradient forms: the object's alpha,
// shifted and blurred, becomes a coloured effect that lies behind, inside
// or on top of the object (or replaces it: knockout, hide object).
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blur.h"
#include "render/filter.h"
#include "render/paint_source.h"

namespace brelvin::render {
namespace {

// a over b, both premultiplied.
inline uint32_t over(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  uint32_t keep = 255 - (a >> 24);
  for (int i = 0; i < 4; ++i) {
    uint32_t c = ((a >> (8 * i)) & 255) + ((((b >> (8 * i)) & 255) * keep + 127) / 255);
    out |= std::min(c, 255u) << (8 * i);
  }
  return out;
}

// The picture's alpha read at (x - dx, y - dy); inverted for inner effects,
// where everything outside the object counts as covered.
std::vector<uint8_t> shifted_alpha(const Pixmap& p, int dx, int dy, bool inverted) {
  std::vector<uint8_t> plane(size_t(p.width) * p.height, inverted ? 255 : 0);
  for (int y = 0; y < p.height; ++y) {
    int sy = y - dy;
    if (sy < 0 || sy >= p.height) continue;
    const uint32_t* src = p.row(sy);
    uint8_t* out = plane.data() + size_t(y) * p.width;
    for (int x = std::max(0, dx); x < std::min(p.width, p.width + dx); ++x) {
      uint8_t a = uint8_t(src[x - dx] >> 24);
      out[x] = inverted ? uint8_t(255 - a) : a;
    }
  }
  return plane;
}

void blur_plane(std::vector<uint8_t>& plane, const Pixmap& p, const Filter& f, float scale, uint8_t outside) {
  box_blur(plane.data(), p.width, p.height, 1, f.device_blur_x(scale), f.device_blur_y(scale), f.passes(), outside);
}

// 256 premultiplied colours between the stops (straight colours mixed).
std::vector<uint32_t> gradient_ramp(const std::vector<FilterStop>& stops) {
  std::vector<uint32_t> ramp(256, 0);
  if (stops.empty()) return ramp;
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    while (k + 1 < stops.size() && stops[k + 1].ratio <= i) ++k;
    const FilterStop& a = stops[k];
    const FilterStop& b = k + 1 < stops.size() ? stops[k + 1] : a;
    float t = (i <= a.ratio || b.ratio <= a.ratio) ? 0 : float(i - a.ratio) / float(b.ratio - a.ratio);
    auto mixed = [&](uint8_t ca, uint8_t cb) { return uint8_t(float(ca) + (float(cb) - float(ca)) * t + 0.5f); };
    ramp[size_t(i)] = premultiply({mixed(a.color.r, b.color.r), mixed(a.color.g, b.color.g),
                                   mixed(a.color.b, b.color.b), mixed(a.color.a, b.color.a)});
  }
  return ramp;
}

// The effect's premultiplied colour at each pixel.
std::vector<uint32_t> glow_effect(const Pixmap& p, const Filter& f, float scale, int dx, int dy) {
  bool inner = f.placement == Filter::Placement::Inner;
  std::vector<uint8_t> plane = shifted_alpha(p, dx, dy, inner);
  blur_plane(plane, p, f, scale, inner ? 255 : 0);
  std::vector<uint32_t> effect(plane.size());
  bool gradient = f.kind == Filter::Kind::GradientGlow;
  std::vector<uint32_t> ramp = gradient ? gradient_ramp(f.stops) : std::vector<uint32_t>{};
  uint32_t color = premultiply(f.color);
  float strength = f.drawn_strength();
  for (size_t i = 0; i < plane.size(); ++i) {
    uint32_t v = uint32_t(std::min(255.f, float(plane[i]) * strength + 0.5f));
    effect[i] = gradient ? ramp[v] : times255(color, v);
  }
  return effect;
}

// Light on the side the angle points away from: the blurred alpha ahead of
// a pixel minus the one behind it.
std::vector<uint32_t> bevel_effect(const Pixmap& p, const Filter& f, float scale, int dx, int dy) {
  std::vector<uint8_t> plane = shifted_alpha(p, 0, 0, false);
  blur_plane(plane, p, f, scale, 0);
  auto at = [&](int x, int y) -> int {
    return x < 0 || y < 0 || x >= p.width || y >= p.height ? 0 : plane[size_t(y) * p.width + x];
  };
  bool gradient = f.kind == Filter::Kind::GradientBevel;
  std::vector<uint32_t> ramp = gradient ? gradient_ramp(f.stops) : std::vector<uint32_t>{};
  uint32_t light = premultiply(f.highlight), dark = premultiply(f.color);
  float strength = f.drawn_strength();
  std::vector<uint32_t> effect(plane.size());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      float v = std::clamp(float(at(x + dx, y + dy) - at(x - dx, y - dy)) * strength, -255.f, 255.f);
      uint32_t& e = effect[size_t(y) * p.width + x];
      if (gradient) {
        e = ramp[size_t(std::clamp(int(std::lround(127.5f - v / 2)), 0, 255))];
      } else {
        e = v >= 0 ? times255(light, uint32_t(v + 0.5f)) : times255(dark, uint32_t(-v + 0.5f));
      }
    }
  }
  return effect;
}

}  // namespace

void apply_shadow_filter(Pixmap& p, const Filter& f, float scale) {
  bool bevel = f.kind == Filter::Kind::Bevel || f.kind == Filter::Kind::GradientBevel;
  float distance = f.kind == Filter::Kind::Glow ? 0 : f.device_distance(scale);
  int dx = int(std::lround(distance * std::cos(f.drawn_angle())));
  int dy = int(std::lround(distance * std::sin(f.drawn_angle())));
  std::vector<uint32_t> effect = bevel ? bevel_effect(p, f, scale, dx, dy) : glow_effect(p, f, scale, dx, dy);
  Filter::Placement where = f.placement;
  bool outer = where == Filter::Placement::Outer;
  // Outer glows and shadows lie behind the object, so they need no cutting
  // out unless the object goes; an outer bevel is cut out always.
  bool cut_outside = outer && (bevel || f.knockout);
  for (size_t i = 0; i < effect.size(); ++i) {
    uint32_t s = p.pixels[i], a = s >> 24;
    uint32_t e = effect[i];
    if (where == Filter::Placement::Inner) e = times255(e, a);
    else if (cut_outside) e = times255(e, 255 - a);
    if (f.knockout || f.hide_object) p.pixels[i] = e;
    else p.pixels[i] = outer ? over(s, e) : over(e, s);
  }
}

}  // namespace brelvin::render
