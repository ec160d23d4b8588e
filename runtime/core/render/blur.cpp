/*
 * Blurs interleaved byte planes in place with a running sum, so the cost per sample does not grow
 * with the box. Box turns a size into integer weights, and blur_line slides them along one channel
 * of a row or column, reading from a scratch copy because it overwrites the samples. Each pass
 * blurs columns after rows, so they work on the rows' results.
 */
#include "render/blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelvin::render {
namespace {

struct Box {
  int inner = 0;      // whole samples on each side of the centre
  uint32_t edge = 0;  // weight of the next sample out, of 256
  float inverse = 1;  // 1 / total weight

  // Size 4 gives r = 1.5, so inner = 1, edge = 128 and a total weight of 256 * 3 + 2 * 128 = 1024,
  // which is four whole samples.
  explicit Box(float size) {
    float r = (std::min(size, 1024.f) - 1) / 2;
    inner = int(std::floor(r));
    edge = uint32_t(std::lround((r - float(inner)) * 256));
    inverse = 1.f / float(256 * (2 * inner + 1) + 2 * edge);
  }
  int reach() const { return inner + (edge ? 1 : 0); }
};

// One pass over `count` samples `step` bytes apart, through a padded copy.
void blur_line(uint8_t* p, int count, int step, const Box& box, uint8_t outside, std::vector<uint8_t>& line) {
  // One more than inner, because the edge reads reach that far even when edge is 0.
  int pad = box.inner + 1;
  line.assign(size_t(count + 2 * pad), outside);
  for (int i = 0; i < count; ++i) line[size_t(pad + i)] = p[size_t(i) * step];
  const uint8_t* s = line.data() + pad;
  uint32_t sum = 0;
  for (int k = -box.inner; k <= box.inner; ++k) sum += s[k];
  for (int i = 0; i < count; ++i) {
    uint32_t edges = uint32_t(s[i - box.inner - 1]) + s[i + box.inner + 1];
    p[size_t(i) * step] = uint8_t(float(sum * 256 + box.edge * edges) * box.inverse + 0.5f);
    // The difference may wrap below zero, but unsigned addition still brings sum to the right
    // value.
    sum += uint32_t(s[i + box.inner + 1]) - s[i - box.inner];
  }
}

}  // namespace

int box_reach(float size) { return size > 1 ? Box(size).reach() : 0; }

void box_blur(uint8_t* plane, int width, int height, int channels, float size_x, float size_y, int passes,
              uint8_t outside) {
  std::vector<uint8_t> line;
  Box bx(std::max(size_x, 1.f)), by(std::max(size_y, 1.f));
  size_t row_bytes = size_t(width) * channels;
  for (int pass = 0; pass < passes; ++pass) {
    if (size_x > 1) {
      for (int y = 0; y < height; ++y)
        for (int c = 0; c < channels; ++c) blur_line(plane + y * row_bytes + c, width, channels, bx, outside, line);
    }
    if (size_y > 1) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
          blur_line(plane + size_t(x) * channels + c, height, int(row_bytes), by, outside, line);
    }
  }
}

}  // namespace brelvin::render
