#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "render/span_kernels.h"

namespace brelvin::render {

void Rasterizer::fill(const std::vector<Edge>& edges, bool even_odd, const IRect& clip, CoverageSink& sink) {
  if (edges.empty() || clip.empty()) return;
  float ey0 = 1e30f, ey1 = -1e30f;
  sorted_.clear();
  for (const Edge& e : edges) {
    if (e.y1 <= clip.y0 || e.y0 >= clip.y1) continue;
    sorted_.push_back(&e);
    ey0 = std::min(ey0, e.y0);
    ey1 = std::max(ey1, e.y1);
  }
  if (sorted_.empty()) return;
  std::sort(sorted_.begin(), sorted_.end(), [](const Edge* a, const Edge* b) { return a->y0 < b->y0; });
  int y_start = std::max(clip.y0, saturate_floor<int>(ey0));
  int y_end = std::min(clip.y1, saturate_ceil<int>(ey1));
  const int width = clip.x1 - clip.x0;
  // Every row leaves the cells it used zero again.
  if (cells_.size() < size_t(width) + 3) cells_.assign(size_t(width) + 3, 0);
  active_.clear();
  size_t next = 0;
  const float w = 1.0f / kSubRows;
  // Crossings in 1/256ths of a pixel; a sub-scanline's share of a pixel
  // fully inside is kFullCoverage * 256 / kSubRows, kStep per 1/256th.
  constexpr int32_t kStep = kFullCoverage / kSubRows;
  const float left = float(clip.x0), right = float(clip.x1);
  const Accumulate accumulate = span_kernels().accumulate;

  for (int y = y_start; y < y_end; ++y) {
    int min_x = width, max_x = -1;
    for (int s = 0; s < kSubRows; ++s) {
      float sy = y + (s + 0.5f) * w;
      while (next < sorted_.size() && sorted_[next]->y0 <= sy) {
        const Edge* e = sorted_[next++];
        float dxdy = (e->x1 - e->x0) / (e->y1 - e->y0);
        active_.push_back({e->x0 + (sy - e->y0) * dxdy, dxdy * w, e->y1, e->winding});
      }
      // The edges still crossing, kept in order of x (they are few, and
      // mostly in order from the sub-scanline before).
      Active* active = active_.data();
      size_t keep = 0;
      for (size_t i = 0; i < active_.size(); ++i) {
        Active a = active[i];
        if (a.y1 <= sy) continue;  // finished
        size_t j = keep++;
        for (; j > 0 && active[j - 1].x > a.x; --j) active[j] = active[j - 1];
        active[j] = a;
      }
      active_.resize(keep);
      int wind = 0;
      for (size_t i = 0; i + 1 < keep; ++i) {
        wind += active[i].winding;
        bool inside = even_odd ? (wind & 1) != 0 : wind != 0;
        if (!inside) continue;
        int32_t xa = int32_t((std::clamp(active[i].x, left, right) - left) * 256.f);
        int32_t xb = int32_t((std::clamp(active[i + 1].x, left, right) - left) * 256.f);
        if (xb <= xa) continue;
        // The span's coverage is that of [xa, right end) less that of
        // [xb, right end): each is a partial cell and full cells after it.
        int ia = xa >> 8, ib = xb >> 8, fa = xa & 255, fb = xb & 255;
        cells_[size_t(ia)] += (256 - fa) * kStep;
        cells_[size_t(ia) + 1] += fa * kStep;
        cells_[size_t(ib)] -= (256 - fb) * kStep;
        cells_[size_t(ib) + 1] -= fb * kStep;
        min_x = std::min(min_x, ia);
        max_x = std::max(max_x, std::min(ib, width - 1));
      }
      for (size_t i = 0; i < keep; ++i) active[i].x += active[i].dx;
    }
    if (max_x < min_x) continue;
    int32_t* row = cells_.data() + min_x;
    accumulate(row, max_x + 1 - min_x);
    sink.row(y, clip.x0 + min_x, clip.x0 + max_x + 1, row);
    std::fill(row, cells_.data() + max_x + 3, 0);
  }
}

}  // namespace brelvin::render
