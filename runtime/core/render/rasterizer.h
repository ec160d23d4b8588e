// Anti-aliased scan conversion: each pixel row is sampled on kSubRows
// sub-scanlines; along a sub-scanline the covered length of each pixel is
// exact, so horizontal edges get kSubRows levels and vertical ones are smooth.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "render/edges.h"

namespace brelvin::render {

constexpr int kSubRows = 4;

// Coverage of a pixel: 0 outside .. kFullCoverage inside.
constexpr int32_t kFullCoverage = 256;

// Receives each row's coverage for pixels x0..x1-1.
class CoverageSink {
 public:
  virtual ~CoverageSink() = default;
  virtual void row(int y, int x0, int x1, const int32_t* coverage) = 0;
};

class Rasterizer {
 public:
  void fill(const std::vector<Edge>& edges, bool even_odd, const IRect& clip, CoverageSink& sink);

 private:
  struct Active {
    float x;   // at the current sub-scanline
    float dx;  // from one sub-scanline to the next
    float y1;
    int winding;
  };
  std::vector<const Edge*> sorted_;
  std::vector<Active> active_;
  // Per pixel of the clip, the change of coverage from the pixel to its
  // left, in 1/256ths of kFullCoverage (then, for the row's sink, the
  // coverage itself).
  std::vector<int32_t> cells_;
};

}  // namespace brelvin::render
