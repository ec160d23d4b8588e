#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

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
  cover_.assign(size_t(width) + 2, 0);
  delta_.assign(size_t(width) + 2, 0);
  active_.clear();
  size_t next = 0;
  const float w = 1.0f / kSubRows;
  // Crossings in 1/256ths of a pixel; a sub-scanline's share of a pixel
  // fully inside is kRow (so a row's sum is kFullCoverage * 256).
  constexpr int32_t kRow = kFullCoverage * 256 / kSubRows;
  constexpr int32_t kStep = kRow / 256;
  const float left = float(clip.x0), right = float(clip.x1);

  for (int y = y_start; y < y_end; ++y) {
    int min_x = width, max_x = -1;
    for (int s = 0; s < kSubRows; ++s) {
      float sy = y + (s + 0.5f) * w;
      while (next < sorted_.size() && sorted_[next]->y0 <= sy) {
        const Edge* e = sorted_[next++];
        active_.push_back({e, (e->x1 - e->x0) / (e->y1 - e->y0)});
      }
      crossings_.clear();
      size_t keep = 0;
      for (size_t i = 0; i < active_.size(); ++i) {
        const Active a = active_[i];
        if (a.edge->y1 <= sy) continue;  // finished
        active_[keep++] = a;
        crossings_.push_back({a.edge->x0 + (sy - a.edge->y0) * a.dxdy, a.edge->winding});
      }
      active_.resize(keep);
      if (crossings_.size() < 2) continue;
      std::sort(crossings_.begin(), crossings_.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      int wind = 0;
      for (size_t i = 0; i + 1 < crossings_.size(); ++i) {
        wind += crossings_[i].winding;
        bool inside = even_odd ? (wind & 1) != 0 : wind != 0;
        if (!inside) continue;
        int32_t xa = int32_t((std::clamp(crossings_[i].x, left, right) - left) * 256.f);
        int32_t xb = int32_t((std::clamp(crossings_[i + 1].x, left, right) - left) * 256.f);
        if (xb <= xa) continue;
        int ia = xa >> 8, ib = xb >> 8;
        min_x = std::min(min_x, ia);
        max_x = std::max(max_x, std::min(ib, width - 1));
        if (ia == ib) {
          cover_[size_t(ia)] += (xb - xa) * kStep;
          continue;
        }
        cover_[size_t(ia)] += (256 - (xa & 255)) * kStep;
        delta_[size_t(ia) + 1] += kRow;
        delta_[size_t(ib)] -= kRow;
        if (ib < width) cover_[size_t(ib)] += (xb & 255) * kStep;
      }
    }
    if (max_x < min_x) continue;
    int32_t run = 0;
    for (int x = min_x; x <= max_x; ++x) {
      run += delta_[size_t(x)];
      delta_[size_t(x)] = 0;
      int32_t c = (cover_[size_t(x)] + run) >> 8;
      cover_[size_t(x)] = c > kFullCoverage ? kFullCoverage : (c < 0 ? 0 : c);
    }
    delta_[size_t(max_x) + 1] = 0;
    sink.row(y, clip.x0 + min_x, clip.x0 + max_x + 1, cover_.data() + min_x);
    std::fill(cover_.begin() + min_x, cover_.begin() + max_x + 2, 0);
  }
}

}  // namespace brelvin::render
