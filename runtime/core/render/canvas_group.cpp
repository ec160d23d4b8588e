// Offscreen groups of the canvas and compositing their pictures back.
#include <algorithm>
#include <vector>

#include "render/blend.h"
#include "render/canvas.h"
#include "render/span_kernels.h"

namespace brelvin::render {

// Sets the canvas's pixels, clip and masks aside by moving them into a Group, then draws into a
// separate picture of the same size. Groups nest, and end_group must be called once for each to
// bring the state back.
void Canvas::begin_group(const IRect& area) {
  std::vector<uint32_t> picture;
  if (!spare_.empty()) picture = std::move(spare_.back()), spare_.pop_back();
  picture.resize(pixels_.size());
  Group g{std::move(pixels_), clip_, std::move(active_)};
  groups_.push_back(std::move(g));
  pixels_ = std::move(picture);
  active_.clear();
  // Must come before the clearing loop, which zeroes the clip area only. A reused picture still
  // holds old pixels elsewhere, but neither drawing nor end_group goes outside the clip.
  set_clip(area);
  for (int y = clip_.y0; y < clip_.y1; ++y)
    std::fill_n(pixels_.begin() + long(size_t(y) * width_ + clip_.x0), clip_.x1 - clip_.x0, 0u);
}

Pixmap Canvas::end_group() {
  if (groups_.empty()) return {};
  // Takes the group's clip as the picture's bounds, so it has to run before the saved clip is
  // restored below.
  Pixmap out(clip_);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(pixels_.begin() + long(size_t(y + out.y) * width_ + out.x), out.width, out.row(y));
  Group& g = groups_.back();
  // The buffer is kept for the next begin_group, which saves allocating a full canvas each time.
  spare_.push_back(std::move(pixels_));
  pixels_ = std::move(g.pixels);
  clip_ = g.clip;
  active_ = std::move(g.masks);
  groups_.pop_back();
  return out;
}

void Canvas::composite(const Pixmap& p, Blend blend, const IRect& limit) {
  IRect r = p.rect().intersected(clip_).intersected(limit);
  if (r.empty()) return;
  full_coverage_.assign(size_t(r.x1 - r.x0), 256);
  const uint8_t* mask = active_.empty() ? nullptr : active_.back()->data();
  for (int y = r.y0; y < r.y1; ++y) {
    // Shifted so that src is indexed by canvas x, like dst; only r.x0 to r.x1 is valid.
    const uint32_t* src = p.row(y - p.y) - p.x;
    uint32_t* dst = pixels_.data() + size_t(y) * width_;
    const uint8_t* m = mask ? mask + size_t(y) * width_ : nullptr;
    if (blend == Blend::Normal) {
      span_kernels().over(dst + r.x0, src + r.x0, full_coverage_.data(), m ? m + r.x0 : nullptr, r.x1 - r.x0);
      continue;
    }
    for (int x = r.x0; x < r.x1; ++x) {
      uint32_t cov = m ? m[x] : 255;
      if (!cov) continue;
      uint32_t s = src[x], d = dst[x];
      if (blend == Blend::Alpha || blend == Blend::Erase) {
        // Keep the backdrop by the picture's alpha (Erase: by its inverse);
        // where the mask is partial, only that share is changed.
        uint32_t keep = blend == Blend::Alpha ? s >> 24 : 255 - (s >> 24);
        // Picture alpha 64 in Alpha mode gives keep = 64. Under a full mask the factor is 255 -
        // 191 = 64; under mask 128 it is 255 - 96 = 159, so the backdrop loses about half as much.
        dst[x] = times255(d, 255 - (cov * (255 - keep) + 127) / 255);
        continue;
      }
      // The pixel is premultiplied, so scaling all four channels weakens its effect without
      // shifting its colour.
      if (cov < 255) s = times255(s, cov);
      if (s) dst[x] = blend_pixel(blend, s, d);
    }
  }
}

}  // namespace brelvin::render
