/*
 * Draws fills into the frame or into a mask. The rasterizer turns edges into rows of coverage and
 * hands them to a sink: MaskWriter while a mask is being built, Blender otherwise. Both sinks
 * shade paint into the shared span_, so its contents last for one row only. Finished masks move
 * from building_ to active_, where the top one already includes those below and is the only one
 * Blender reads.
 */
#include "render/canvas.h"

#include <algorithm>

#include "render/span_kernels.h"

namespace brelvin::render {

Canvas::Canvas(int width, int height) { resize(width, height); }

// Sizes below 1 become 1, the pixels turn transparent and the clip opens to the whole canvas.
// Masks and saved group pictures keep their old size, so none may be open here.
void Canvas::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  pixels_.assign(size_t(width_) * height_, 0);
  clip_ = {0, 0, width_, height_};
}

// Limiting the clip to the canvas is what lets the row loops index pixels_ without bounds checks.
void Canvas::set_clip(const IRect& clip) { clip_ = clip.intersected({0, 0, width_, height_}); }

void Canvas::clear(Rgba color) {
  uint32_t c = premultiply(color);
  for (int y = clip_.y0; y < clip_.y1; ++y)
    std::fill(pixels_.begin() + long(size_t(y) * width_ + clip_.x0), pixels_.begin() + long(size_t(y) * width_ + clip_.x1), c);
}

// Source-over of shaded pixels (premultiplied, so out = src + dst * (1 - src
// alpha) never exceeds 255), weighted by coverage and the active mask.
class Canvas::Blender : public CoverageSink {
 public:
  Blender(Canvas& c, const PaintSource& p) : canvas_(c), paint_(p) {}
  void row(int y, int x0, int x1, const int32_t* coverage) override {
    uint32_t* dst = canvas_.pixels_.data() + size_t(y) * canvas_.width_ + x0;
    const uint8_t* mask = canvas_.active_.empty() ? nullptr : canvas_.active_.back()->data() + size_t(y) * canvas_.width_ + x0;
    const int n = x1 - x0;
    // A single colour needs no shaded span, so the kernel takes it directly.
    if (paint_.solid()) {
      span_kernels().over_solid(dst, paint_.color(), coverage, mask, n);
      return;
    }
    std::vector<uint32_t>& span = canvas_.span_;
    span.resize(size_t(n));
    paint_.shade(y, x0, x1, span.data());
    span_kernels().over(dst, span.data(), coverage, mask, n);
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
      // Full coverage is 256, not 255: 256 * 255 + 128 shifted by 8 gives 255, so an opaque paint
      // fills the mask completely. The paint's alpha counts, its colour does not.
      uint32_t a = (uint32_t(coverage[x - x0]) * (span[size_t(x - x0)] >> 24) + 128) >> 8;
      uint32_t old = m[x];
      // Adds a share of what is still uncovered, so overlaps cannot pass 255: 128 over 128 gives
      // 128 + 64 = 192.
      m[x] = uint8_t(old + (a * (255 - old) + 127) / 255);
    }
  }

 private:
  Canvas& canvas_;
  const PaintSource& paint_;
};

void Canvas::fill(const std::vector<Edge>& edges, bool even_odd, const PaintSource& paint) {
  if (paint.invisible() && building_.empty()) return;
  if (!building_.empty()) {
    MaskWriter w(*this, paint);
    rasterizer_.fill(edges, even_odd, clip_, w);
    return;
  }
  Blender b(*this, paint);
  rasterizer_.fill(edges, even_odd, clip_, b);
}

// Starts from zero coverage. Masks may nest, and draws go to the innermost one being built.
void Canvas::begin_mask() {
  building_.push_back(std::make_unique<std::vector<uint8_t>>(size_t(width_) * height_, 0));
}

void Canvas::end_mask() {
  // Without a matching begin_mask nothing is pushed, so a following pop_mask would take off an
  // outer mask.
  if (building_.empty()) return;
  auto mask = std::move(building_.back());
  building_.pop_back();
  if (!active_.empty()) {
    const auto& below = *active_.back();
    // Folding in the mask below lets draws look at one plane: 128 over 128 becomes 64, and 255
    // leaves the other value as it is.
    for (size_t i = 0; i < mask->size(); ++i) (*mask)[i] = uint8_t((*mask)[i] * below[i] / 255);
  }
  active_.push_back(std::move(mask));
}

void Canvas::pop_mask() {
  if (!active_.empty()) active_.pop_back();
}

}  // namespace brelvin::render
