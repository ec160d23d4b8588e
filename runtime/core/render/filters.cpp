// Filter reach and the filters that work pixel by pixel (blur, colour
// matrix, convolution); the blurred ones with colours are in
// shadow_filters.cpp.
#include <algorithm>
#include <cmath>

#include "render/blur.h"
#include "render/filter.h"
#include "render/paint_source.h"

namespace brelvin::render {
namespace {

// Straight colour channels of a premultiplied pixel (alpha last).
void unpremultiply(uint32_t p, float out[4]) {
  float a = float(p >> 24);
  out[3] = a;
  float k = a > 0 ? 255.f / a : 0;
  for (int i = 0; i < 3; ++i) out[i] = std::min(255.f, float((p >> (8 * i)) & 255) * k);
}

uint32_t premultiplied(const float c[4]) {
  auto ch = [](float v) { return uint32_t(Filter::within(v, 0, 255) + 0.5f); };
  uint32_t a = ch(c[3]);
  auto pm = [&](float v) { return (ch(v) * a + 127) / 255; };
  return pack(pm(c[0]), pm(c[1]), pm(c[2]), a);
}

void blur(Pixmap& p, const Filter& f, float scale) {
  box_blur(reinterpret_cast<uint8_t*>(p.pixels.data()), p.width, p.height, 4, f.device_blur_x(scale),
           f.device_blur_y(scale), f.passes());
}

// Each channel of the straight colour is a row of the matrix applied to
// (R, G, B, A, 1).
void color_matrix(Pixmap& p, const Filter& f) {
  const float* m = f.matrix.data();
  for (uint32_t& px : p.pixels) {
    float in[4], out[4];
    unpremultiply(px, in);
    for (int row = 0; row < 4; ++row) {
      const float* r = m + row * 5;
      out[row] = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
    }
    px = premultiplied(out);
  }
}

// Straight colours under the kernel, centred on each pixel; samples
// outside the picture repeat its edge (clamp) or read the default colour.
void convolution(Pixmap& p, const Filter& f) {
  int mx = f.matrix_x, my = f.matrix_y;
  if (mx <= 0 || my <= 0 || f.kernel.size() < size_t(mx) * my) return;
  // Each pixel costs a step per cell: larger kernels would take seconds per
  // frame, so they leave the picture as it is.
  constexpr int kMaxCells = 15 * 15;
  if (mx * my > kMaxCells) return;
  std::vector<float> straight(p.pixels.size() * 4);
  for (size_t i = 0; i < p.pixels.size(); ++i) unpremultiply(p.pixels[i], &straight[i * 4]);
  float outside[4] = {float(f.default_color.r), float(f.default_color.g), float(f.default_color.b),
                      float(f.default_color.a)};
  float divisor = f.divisor != 0 ? f.divisor : 1;
  int channels = f.preserve_alpha ? 3 : 4;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < my; ++j) {
        for (int i = 0; i < mx; ++i) {
          float k = f.kernel[size_t(j) * mx + i];
          if (k == 0) continue;
          int sx = x + i - mx / 2, sy = y + j - my / 2;
          const float* s = outside;
          if (f.clamp) {
            s = &straight[(size_t(std::clamp(sy, 0, p.height - 1)) * p.width + std::clamp(sx, 0, p.width - 1)) * 4];
          } else if (sx >= 0 && sy >= 0 && sx < p.width && sy < p.height) {
            s = &straight[(size_t(sy) * p.width + sx) * 4];
          }
          for (int c = 0; c < channels; ++c) sum[c] += k * s[c];
        }
      }
      const float* self = &straight[(size_t(y) * p.width + x) * 4];
      float out[4];
      for (int c = 0; c < channels; ++c) out[c] = sum[c] / divisor + f.bias;
      if (f.preserve_alpha) out[3] = self[3];
      p.row(y)[x] = premultiplied(out);
    }
  }
}

}  // namespace

void apply_color_transform(Pixmap& p, const ColorTransform& cx) {
  for (uint32_t& px : p.pixels) {
    if (!px) continue;  // an alpha offset does not fill the bounds around the object
    float c[4];
    unpremultiply(px, c);
    Rgba t = cx.apply({uint8_t(c[0] + 0.5f), uint8_t(c[1] + 0.5f), uint8_t(c[2] + 0.5f), uint8_t(c[3])});
    px = premultiply(t);
  }
}

IRect filter_reach(const std::vector<Filter>& filters, float scale) {
  IRect r;
  for (const Filter& f : filters) {
    int ex = 0, ey = 0, dx = 0, dy = 0;
    switch (f.kind) {
      case Filter::Kind::ColorMatrix:
        break;
      case Filter::Kind::Convolution:
        ex = std::max(0, f.matrix_x / 2), ey = std::max(0, f.matrix_y / 2);
        break;
      default:
        ex = f.passes() * box_reach(f.device_blur_x(scale));
        ey = f.passes() * box_reach(f.device_blur_y(scale));
        if (f.kind != Filter::Kind::Blur) {
          float d = f.device_distance(scale);
          dx = int(std::ceil(std::fabs(d * std::cos(f.drawn_angle()))));
          dy = int(std::ceil(std::fabs(d * std::sin(f.drawn_angle()))));
        }
    }
    r.x0 += ex + dx, r.x1 += ex + dx, r.y0 += ey + dy, r.y1 += ey + dy;
  }
  return r;
}

void apply_filters(Pixmap& picture, const std::vector<Filter>& filters, float scale) {
  for (const Filter& f : filters) {
    switch (f.kind) {
      case Filter::Kind::Blur: blur(picture, f, scale); break;
      case Filter::Kind::ColorMatrix: color_matrix(picture, f); break;
      case Filter::Kind::Convolution: convolution(picture, f); break;
      default: apply_shadow_filter(picture, f, scale); break;
    }
  }
}

}  // namespace brelvin::render
