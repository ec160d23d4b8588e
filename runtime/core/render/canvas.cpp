#include "render/canvas.h"

#include <algorithm>
#include <cmath>

#include "render/span_kernels.h"

namespace brelvin::render {

Canvas::Canvas(int width, int height) { resize(width, height); }

void Canvas::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  pixels_.assign(size_t(width_) * height_, 0);
  clip_ = {0, 0, width_, height_};
}

void Canvas::set_clip(const IRect& clip) { clip_ = clip.intersected({0, 0, width_, height_}); }

void Canvas::clear(Rgba color) {
  uint32_t c = premultiply(color);
  for (int y = clip_.y0; y < clip_.y1; ++y)
    std::fill(pixels_.begin() + long(size_t(y) * width_ + clip_.x0), pixels_.begin() + long(size_t(y) * width_ + clip_.x1), c);
}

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

}  // namespace

// Source-over of shaded pixels (premultiplied, so out = src + dst * (1 - src
// alpha) never exceeds 255), weighted by coverage and the active mask.
class Canvas::Blender : public CoverageSink {
 public:
  Blender(Canvas& c, const PaintSource& p) : canvas_(c), paint_(p) {}
  void row(int y, int x0, int x1, const int32_t* coverage) override {
    uint32_t* dst = canvas_.pixels_.data() + size_t(y) * canvas_.width_ + x0;
    const uint8_t* mask = canvas_.active_.empty() ? nullptr : canvas_.active_.back()->data() + size_t(y) * canvas_.width_ + x0;
    const int n = x1 - x0;
    if (canvas_.blend_ == Blend::Normal && paint_.solid()) {
      span_kernels().over_solid(dst, paint_.color(), coverage, mask, n);
      return;
    }
    std::vector<uint32_t>& span = canvas_.span_;
    span.resize(size_t(n));
    paint_.shade(y, x0, x1, span.data());
    if (canvas_.blend_ == Blend::Normal) {
      span_kernels().over(dst, span.data(), coverage, mask, n);
      return;
    }
    for (int i = 0; i < n; ++i) {
      uint32_t cov = uint32_t(coverage[i]);
      if (mask) cov = cov * mask[i] / 255;
      if (cov) dst[i] = blend_pixel(canvas_.blend_, cov < 256 ? scale_pixel(span[size_t(i)], cov) : span[size_t(i)], dst[i]);
    }
  }

 private:
  Canvas& canvas_;
  const PaintSource& paint_;
};

// Union of coverage into the mask being built, limited by masks below it.
class Canvas::MaskWriter : public CoverageSink {
 public:
  explicit MaskWriter(Canvas& c, const PaintSource& p) : canvas_(c), paint_(p) {}
  void row(int y, int x0, int x1, const int32_t* coverage) override {
    std::vector<uint32_t>& span = canvas_.span_;
    span.resize(size_t(x1 - x0));
    paint_.shade(y, x0, x1, span.data());
    uint8_t* m = canvas_.building_.back()->data() + size_t(y) * canvas_.width_;
    for (int x = x0; x < x1; ++x) {
      uint32_t a = (uint32_t(coverage[x - x0]) * (span[size_t(x - x0)] >> 24) + 128) >> 8;
      uint32_t old = m[x];
      m[x] = uint8_t(old + (a * (255 - old) + 127) / 255);
    }
  }

 private:
  Canvas& canvas_;
  const PaintSource& paint_;
};

void Canvas::fill(const std::vector<Edge>& edges, bool even_odd, const PaintSource& paint, Blend blend) {
  if (paint.invisible() && building_.empty()) return;
  blend_ = blend;
  if (!building_.empty()) {
    MaskWriter w(*this, paint);
    rasterizer_.fill(edges, even_odd, clip_, w);
    return;
  }
  Blender b(*this, paint);
  rasterizer_.fill(edges, even_odd, clip_, b);
}

void Canvas::begin_mask() {
  building_.push_back(std::make_unique<std::vector<uint8_t>>(size_t(width_) * height_, 0));
}

void Canvas::end_mask() {
  if (building_.empty()) return;
  auto mask = std::move(building_.back());
  building_.pop_back();
  if (!active_.empty()) {
    const auto& below = *active_.back();
    for (size_t i = 0; i < mask->size(); ++i) (*mask)[i] = uint8_t((*mask)[i] * below[i] / 255);
  }
  active_.push_back(std::move(mask));
}

void Canvas::pop_mask() {
  if (!active_.empty()) active_.pop_back();
}

}  // namespace brelvin::render
