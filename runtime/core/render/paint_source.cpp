/*
 * Turns a paint into rows of premultiplied pixels. The constructor does the work needed once per
 * draw: it applies the colour transform, inverts the paint-to-device matrix and settles on one
 * colour, a 256-entry ramp or a bitmap. After that, shade takes each pixel centre through the
 * inverse and looks its colour up. Gradient stops are mixed as straight colours and premultiplied
 * last, while bitmap pixels are already premultiplied and are filtered in that form.
 */
#include "render/paint_source.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "render/span_kernels.h"

namespace brelvin::render {

uint32_t premultiply(Rgba c) {
  uint32_t a = c.a;
  return pack((c.r * a + 127) / 255, (c.g * a + 127) / 255, (c.b * a + 127) / 255, a);
}

namespace {

float to_linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float v) { return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f; }

// Expects stops in ascending order of ratio, since k only moves forward. The colour transform is
// applied to the stops here, so shading a gradient needs no per-pixel transform.
void build_ramp(const Gradient& g, const ColorTransform& cx, uint32_t* ramp) {
  if (g.stops.empty()) {
    std::memset(ramp, 0, 256 * 4);
    return;
  }
  bool linear = g.interpolation == Interpolation::LinearRgb;
  std::vector<Rgba> colors;  // of the stops, transformed
  for (const GradientStop& stop : g.stops) colors.push_back(cx.apply(stop.color));
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    while (k + 1 < g.stops.size() && g.stops[k + 1].ratio < i) ++k;
    size_t next = std::min(k + 1, g.stops.size() - 1);
    const GradientStop& a = g.stops[k];
    const GradientStop& b = g.stops[next];
    Rgba ca = colors[k], cb = colors[next];
    float t = 0;
    if (i <= a.ratio) t = 0;
    else if (b.ratio > a.ratio) t = std::min(1.f, float(i - a.ratio) / float(b.ratio - a.ratio));
    else t = 1;
    auto mix = [&](uint8_t x, uint8_t y) {
      if (!linear) return x + (y - x) * t;
      float lx = to_linear(x / 255.f), ly = to_linear(y / 255.f);
      return to_srgb(lx + (ly - lx) * t) * 255.f;
    };
    Rgba c;
    c.r = uint8_t(mix(ca.r, cb.r) + 0.5f);
    c.g = uint8_t(mix(ca.g, cb.g) + 0.5f);
    c.b = uint8_t(mix(ca.b, cb.b) + 0.5f);
    // Alpha is mixed directly even in linear RGB mode, as the sRGB curve applies to colour
    // channels only.
    c.a = uint8_t(ca.a + (cb.a - ca.a) * t + 0.5f);
    ramp[i] = premultiply(c);
  }
}

// Repeat takes -0.25 to 0.75; Reflect takes 1.25 to 0.75 and -0.25 to 0.25. A NaN comes through
// unchanged, so the caller has to catch it.
float apply_spread(float t, Spread s) {
  switch (s) {
    case Spread::Pad: return t < 0 ? 0 : (t > 1 ? 1 : t);
    case Spread::Repeat: return t - std::floor(t);
    case Spread::Reflect: {
      float m = std::fmod(std::fabs(t), 2.f);
      return m > 1 ? 2 - m : m;
    }
  }
  return t;
}

// Mixes two channels per multiply. The weights add up to 256, so a lane peaks at 255 * 256 = 65280
// and cannot carry into its neighbour.
uint32_t lerp_pixel(uint32_t a, uint32_t b, uint32_t f) {  // f 0..256
  uint32_t rb = (((a & 0x00ff00ff) * (256 - f) + (b & 0x00ff00ff) * f) >> 8) & 0x00ff00ff;
  uint32_t ga = ((((a >> 8) & 0x00ff00ff) * (256 - f) + ((b >> 8) & 0x00ff00ff) * f) >> 8) & 0x00ff00ff;
  return rb | ga << 8;
}

}  // namespace

PaintSource::PaintSource(const Paint& paint, const Matrix& shape_to_device, const ColorTransform& cx)
    : kind_(paint.kind), cx_(cx), cx_identity_(cx.identity()) {
  if (kind_ == Paint::Kind::Solid) {
    color_ = premultiply(cx.apply(paint.color));
    invisible_ = (color_ >> 24) == 0;
    return;
  }
  Matrix to_device = shape_to_device * paint.matrix;
  if (!to_device.invert(inverse_)) {
    // A degenerate paint matrix: the format's players draw the nearest colour.
    kind_ = Paint::Kind::Solid;
    if (paint.kind == Paint::Kind::Bitmap || paint.gradient.stops.empty()) {
      invisible_ = true;
    } else {
      color_ = premultiply(cx.apply(paint.gradient.stops.back().color));
    }
    return;
  }
  if (kind_ == Paint::Kind::Bitmap) {
    // Borrowed, not owned: the paint's bitmap has to outlive this object.
    bitmap_ = paint.bitmap.get();
    repeat_ = paint.repeat;
    smooth_ = paint.smooth;
    // shade does not test this flag, and texel would take a remainder by a zero width, so
    // invisible() must be checked before shading.
    if (!bitmap_ || bitmap_->empty()) invisible_ = true;
    return;
  }
  build_ramp(paint.gradient, cx, ramp_);
  spread_ = paint.gradient.spread;
  // Keeps the focal point strictly inside the circle, so a ray from it meets the circle at exactly
  // one point ahead.
  focal_ = std::clamp(paint.gradient.focal, -0.98f, 0.98f);
}

void PaintSource::shade(int y, int x0, int x1, uint32_t* out) const {
  if (kind_ == Paint::Kind::Solid) {
    for (int x = x0; x < x1; ++x) *out++ = color_;
  } else if (kind_ == Paint::Kind::Bitmap) {
    shade_bitmap(y, x0, x1, out);
  } else {
    shade_gradient(y, x0, x1, out);
  }
}

void PaintSource::shade_gradient(int y, int x0, int x1, uint32_t* out) const {
  const float R = 16384.f;
  double px = inverse_.a * (x0 + 0.5) + inverse_.c * (y + 0.5) + inverse_.tx;
  double py = inverse_.b * (x0 + 0.5) + inverse_.d * (y + 0.5) + inverse_.ty;
  // Padded linear and radial gradients step their ramp position along the
  // row; the other spreads and focal gradients take the general path.
  if (spread_ == Spread::Pad && kind_ == Paint::Kind::Linear) {
    // Maps -R..R to ramp positions 0..255, so px = 0 lands on 127.5. The kernel adds the rounding
    // half and clamps the index, which is what makes this path right for Pad only.
    const double k = 255 / (2.0 * R);
    span_kernels().linear_pad(out, ramp_, float((px + R) * k), float(inverse_.a * k), x1 - x0);
    return;
  }
  if (spread_ == Spread::Pad && kind_ == Paint::Kind::Radial) {
    span_kernels().radial_pad(out, ramp_, float(px), float(py), float(inverse_.a), float(inverse_.b), 255 / R, x1 - x0);
    return;
  }
  for (int x = x0; x < x1; ++x, px += inverse_.a, py += inverse_.b) {
    float t;
    if (kind_ == Paint::Kind::Linear) {
      t = float((px + R) / (2 * R));
    } else if (kind_ == Paint::Kind::Radial) {
      t = float(std::sqrt(px * px + py * py) / R);
    } else {
      // Focal: t is where the point lies on the ray from the focal point to
      // the circle.
      double fx = focal_ * R;
      double dx = px - fx, dy = py;
      double dd = dx * dx + dy * dy;
      if (dd < 1e-9) {
        t = 0;
      } else {
        // Solves |f + s * d| = R for the positive s, where f is the focal point and d the offset
        // from it to the pixel. With focal_ 0.5 and the pixel at (12288, 0), f is 8192 and d is
        // 4096, which gives s = 2 and t = 0.5, halfway to the edge.
        double fd = fx * dx;
        double disc = fd * fd - dd * (fx * fx - double(R) * R);
        double s = (-fd + std::sqrt(std::max(0.0, disc))) / dd;
        t = s > 1e-9 ? float(1 / s) : 1.f;
      }
    }
    t = apply_spread(t, spread_);
    if (!(t >= 0 && t <= 1)) t = 0;  // NaN from a degenerate mapping
    *out++ = ramp_[int(t * 255.f + 0.5f)];
  }
}

uint32_t PaintSource::texel(int x, int y) const {
  int w = bitmap_->width(), h = bitmap_->height();
  if (repeat_) {
    // The remainder keeps the sign of x, so with a width of 8, x = -1 gives -1 and is then moved
    // to 7.
    x %= w;
    if (x < 0) x += w;
    y %= h;
    if (y < 0) y += h;
  } else {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
  }
  uint32_t v;
  std::memcpy(&v, bitmap_->row(y) + size_t(x) * 4, 4);
  return v;
}

void PaintSource::shade_bitmap(int y, int x0, int x1, uint32_t* out) const {
  double px = inverse_.a * (x0 + 0.5) + inverse_.c * (y + 0.5) + inverse_.tx;
  double py = inverse_.b * (x0 + 0.5) + inverse_.d * (y + 0.5) + inverse_.ty;
  for (int x = x0; x < x1; ++x, px += inverse_.a, py += inverse_.b) {
    uint32_t c;
    if (smooth_) {
      // Texel centres lie at half coordinates. px = 3.5 gives texel 3 with weight 0, and px = 4.0
      // gives an even mix of texels 3 and 4.
      double sx = px - 0.5, sy = py - 0.5;
      double fx = std::floor(sx), fy = std::floor(sy);
      // Clamped before the cast because converting an out-of-range double to int is undefined; the
      // limit also leaves room for ix + 1.
      int ix = int(std::clamp(fx, -1e8, 1e8)), iy = int(std::clamp(fy, -1e8, 1e8));
      uint32_t wx = uint32_t((sx - fx) * 256), wy = uint32_t((sy - fy) * 256);
      uint32_t top = lerp_pixel(texel(ix, iy), texel(ix + 1, iy), wx);
      uint32_t bottom = lerp_pixel(texel(ix, iy + 1), texel(ix + 1, iy + 1), wx);
      c = lerp_pixel(top, bottom, wy);
    } else {
      c = texel(int(std::clamp(std::floor(px), -1e8, 1e8)), int(std::clamp(std::floor(py), -1e8, 1e8)));
    }
    // The transform works on straight colours, so alpha is divided out first and multiplied back
    // in afterwards. A fully transparent pixel goes in as black, which avoids dividing by zero.
    if (!cx_identity_) {
      uint32_t a = c >> 24;
      Rgba s{0, 0, 0, uint8_t(a)};
      if (a) {
        s.r = uint8_t(std::min(255u, (c & 0xff) * 255 / a));
        s.g = uint8_t(std::min(255u, ((c >> 8) & 0xff) * 255 / a));
        s.b = uint8_t(std::min(255u, ((c >> 16) & 0xff) * 255 / a));
      }
      c = premultiply(cx_.apply(s));
    }
    *out++ = c;
  }
}

}  // namespace brelvin::render
