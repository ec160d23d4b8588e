/*
 * Lays out the three planes of a 4:2:0 picture and fills the area around them with repeated edge
 * pixels. A frame is allocated first, then its pixels are written, and extend_edges() must run
 * after that, since it copies what is there at the time.
 */
#include "media/block_frame.h"

#include <cstring>

namespace brelvin::media {

void BlockPlane::extend_edges(int visible_w, int visible_h) {
  uint8_t* o = origin();
  for (int y = 0; y < visible_h; ++y) {
    uint8_t* row = o + y * stride;
    std::memset(row - border, row[0], size_t(border));
    // Starts right after the visible pixels, so it covers the unused part of the coded area too.
    std::memset(row + visible_w, row[visible_w - 1], size_t(width + border - visible_w));
  }
  // Whole rows are copied, borders included, so the sides must be filled first for the corners to
  // come out right.
  const uint8_t* top = o - border;
  const uint8_t* bottom = o + (visible_h - 1) * stride - border;
  for (int y = -border; y < 0; ++y) std::memcpy(o + y * stride - border, top, size_t(stride));
  for (int y = visible_h; y < height + border; ++y) std::memcpy(o + y * stride - border, bottom, size_t(stride));
}

void BlockFrame::allocate(int w, int h, int luma_border) {
  width = w;
  height = h;
  // Rounded up to whole macroblocks: a width of 100 gives 7, so 112 luma and 56 chroma pixels.
  int mb_w = (w + 15) / 16, mb_h = (h + 15) / 16;
  y.allocate(mb_w * 16, mb_h * 16, luma_border);
  u.allocate(mb_w * 8, mb_h * 8, luma_border / 2);
  v.allocate(mb_w * 8, mb_h * 8, luma_border / 2);
}

void BlockFrame::extend_edges() {
  y.extend_edges(y.width, y.height);
  u.extend_edges(u.width, u.height);
  v.extend_edges(v.width, v.height);
}

Picture BlockFrame::picture() const {
  Picture p;
  p.width = width;
  p.height = height;
  // The planes point into this frame's pixels, so the picture is valid only until the frame is
  // allocated again or destroyed.
  p.y = y.view(width, height);
  p.u = u.view((width + 1) / 2, (height + 1) / 2);
  p.v = v.view((width + 1) / 2, (height + 1) / 2);
  return p;
}

}  // namespace brelvin::media
