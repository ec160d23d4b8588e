#include "media/video_decoder.h"

#include <cstdlib>

#include "media/flv.h"
#include "media/screen_video.h"
#include "media/sorenson_h263.h"

namespace brelvin::media {
namespace {

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

std::vector<uint8_t> tight(const Plane& p) {
  std::vector<uint8_t> out(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) out[size_t(y) * p.width + x] = p.at(x, y);
  }
  return out;
}

// The H.263 deblocking filter's edge step (strength fixed, as the stream
// carries no per-block quantiser here): smooths a step across a block edge
// at a, b | c, d unless it is large enough to be a real edge.
void filter_edge(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d) {
  constexpr int kStrength = 4;
  int delta = (a - 4 * b + 4 * c - d) / 8;
  int magnitude = std::abs(delta);
  int ramp = magnitude - 2 * (magnitude - kStrength > 0 ? magnitude - kStrength : 0);
  if (ramp <= 0) return;
  int d1 = delta < 0 ? -ramp : ramp;
  b = clamp255(b + d1);
  c = clamp255(c - d1);
  int limit = std::abs(d1 / 2);
  int d2 = (a - d) / 4;
  d2 = d2 < -limit ? -limit : d2 > limit ? limit : d2;
  a = clamp255(a - d2);
  d = clamp255(d + d2);
}

// A deblocked copy of a plane: vertical block edges first, then horizontal.
std::vector<uint8_t> deblocked(const Plane& p) {
  std::vector<uint8_t> out = tight(p);
  auto px = [&](int x, int y) -> uint8_t& { return out[size_t(y) * p.width + x]; };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 8; x + 1 < p.width; x += 8) filter_edge(px(x - 2, y), px(x - 1, y), px(x, y), px(x + 1, y));
  }
  for (int y = 8; y + 1 < p.height; y += 8) {
    for (int x = 0; x < p.width; ++x) filter_edge(px(x, y - 2), px(x, y - 1), px(x, y), px(x, y + 1));
  }
  return out;
}

// Chroma at luma position (x, y): the covering sample, or with smoothing the
// bilinear mix of the four nearest (chroma samples sit between luma pairs).
int chroma_at(const uint8_t* plane, int w, int h, int x, int y, bool smooth) {
  if (!smooth) return plane[size_t(y / 2) * w + x / 2];
  int fx = x * 2 - 1, fy = y * 2 - 1;  // quarter-sample units, centred
  int x0 = fx < 0 ? 0 : fx / 4, y0 = fy < 0 ? 0 : fy / 4;
  int ax = fx < 0 ? 0 : fx % 4, ay = fy < 0 ? 0 : fy % 4;
  int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
  int top = plane[size_t(y0) * w + x0] * (4 - ax) + plane[size_t(y0) * w + x1] * ax;
  int bottom = plane[size_t(y1) * w + x0] * (4 - ax) + plane[size_t(y1) * w + x1] * ax;
  return (top * (4 - ay) + bottom * ay + 8) >> 4;
}

}  // namespace

std::unique_ptr<VideoDecoder> create_video_decoder(int flv_codec) {
  switch (flv_codec) {
    case flv::kSorensonH263: return create_sorenson_h263_decoder();
    case flv::kScreenVideo: return create_screen_video_decoder();
    default: return nullptr;
  }
}

bool is_key_frame(int flv_codec, ByteSpan payload) {
  switch (flv_codec) {
    case flv::kSorensonH263: return sorenson_h263_is_key_frame(payload);
    // Every frame may leave blocks unchanged; only the first is sure to hold them all.
    default: return false;
  }
}

void picture_to_rgba(const Picture& picture, const ConvertOptions& options, std::vector<uint8_t>& out) {
  int w = picture.width, h = picture.height;
  out.resize(size_t(w) * size_t(h) * 4);
  if (picture.is_rgb) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = picture.rgb.data + y * picture.rgb.stride;
      uint8_t* dst = out.data() + size_t(y) * w * 4;
      for (int x = 0; x < w; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
    }
    return;
  }
  bool deblock = options.deblocking >= 2 || (options.deblocking == 0 && options.stream_deblocking);
  std::vector<uint8_t> ys = deblock ? deblocked(picture.y) : tight(picture.y);
  std::vector<uint8_t> us = deblock ? deblocked(picture.u) : tight(picture.u);
  std::vector<uint8_t> vs = deblock ? deblocked(picture.v) : tight(picture.v);
  int cw = picture.u.width, ch = picture.u.height;
  // ITU-R BT.601 studio range, 16-bit fixed point.
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out.data() + size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, dst += 4) {
      int luma = (ys[size_t(y) * w + x] - 16) * 76309;
      int cb = chroma_at(us.data(), cw, ch, x, y, options.smoothing) - 128;
      int cr = chroma_at(vs.data(), cw, ch, x, y, options.smoothing) - 128;
      dst[0] = clamp255((luma + 104597 * cr + 32768) >> 16);
      dst[1] = clamp255((luma - 25675 * cb - 53279 * cr + 32768) >> 16);
      dst[2] = clamp255((luma + 132201 * cb + 32768) >> 16);
      dst[3] = picture.alpha.data ? picture.alpha.at(x, y) : 255;
    }
  }
}

}  // namespace brelvin::media
