// A 4:2:0 picture with a border around each plane, so motion vectors that
// point a little outside the picture read repeated edge pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "media/video_decoder.h"

namespace brelvin::media {

struct BlockPlane {
  std::vector<uint8_t> pixels;
  int stride = 0;
  int border = 0;
  int width = 0;   // the coded area: whole macroblocks
  int height = 0;
  uint8_t* origin() { return pixels.data() + border * stride + border; }
  const uint8_t* origin() const { return pixels.data() + border * stride + border; }

  void allocate(int w, int h, int b) {
    width = w;
    height = h;
    border = b;
    stride = w + 2 * b;
    pixels.assign(size_t(stride) * size_t(h + 2 * b), 0);
  }
  // Repeats the pixels at the visible edge (visible_w x visible_h) outwards
  // over the rest of the coded area and the border.
  void extend_edges(int visible_w, int visible_h);
  Plane view(int visible_w, int visible_h) const { return Plane{origin(), stride, visible_w, visible_h}; }
};

struct BlockFrame {
  int width = 0;  // visible size
  int height = 0;
  BlockPlane y, u, v;

  // mb_cols x mb_rows macroblocks of 16x16, borders of luma_border pixels.
  void allocate(int w, int h, int luma_border);
  void extend_edges();
  Picture picture() const;
};

}  // namespace brelvin::media
