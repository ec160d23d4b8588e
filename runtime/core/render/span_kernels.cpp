#include "render/span_kernels.h"

#include <algorithm>
#include <cmath>

#include "base/simd.h"

namespace brelvin::render {

namespace {

// ⌊x / 255⌋ for x up to 256 * 255 (a coverage times a mask), without a
// division.
inline uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// Each channel times f/255, rounded: x/255 as (x + 128 + (x + 128) / 256) / 256,
// two 16-bit lanes per multiply (255 * 255 + 128 fits a lane).
inline uint32_t scale255(uint32_t p, uint32_t f) {
  uint32_t rb = (p & 0x00ff00ff) * f + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
  uint32_t ga = ((p >> 8) & 0x00ff00ff) * f + 0x00800080;
  ga = (ga + ((ga >> 8) & 0x00ff00ff)) & 0xff00ff00;
  return rb | ga;
}

// Premultiplied source over destination (never above 255 per channel).
inline uint32_t over_pixel(uint32_t s, uint32_t d) {
  uint32_t sa = s >> 24;
  if (sa == 255) return s;
  return s ? s + scale255(d, 255 - sa) : d;
}

inline uint32_t covered(int32_t coverage, const uint8_t* mask, int i) {
  uint32_t c = uint32_t(coverage);
  return mask ? div255(c * mask[i]) : c;
}

// Running sums of cells from run on.
inline void accumulate_from(int32_t* cells, int n, int32_t run) {
  for (int i = 0; i < n; ++i) {
    run += cells[i];
    cells[i] = std::min(run >> 8, int32_t(256));
  }
}

void accumulate_scalar(int32_t* cells, int n) { accumulate_from(cells, n, 0); }

void over_scalar(uint32_t* dst, const uint32_t* src, const int32_t* coverage, const uint8_t* mask, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t c = covered(coverage[i], mask, i);
    if (c) dst[i] = over_pixel(c < 256 ? scale_pixel(src[i], c) : src[i], dst[i]);
  }
}

void over_solid_scalar(uint32_t* dst, uint32_t color, const int32_t* coverage, const uint8_t* mask, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t c = covered(coverage[i], mask, i);
    if (c) dst[i] = over_pixel(c < 256 ? scale_pixel(color, c) : color, dst[i]);
  }
}

// Clamped to the ramp and truncated (g carries the rounding half).
inline int ramp_index(float g) {
  g = g > 0 ? g : 0;  // NaN from a degenerate mapping reads entry 0
  g = g < 255 ? g : 255;
  return int(g);
}

inline uint32_t linear_at(const uint32_t* ramp, float g0, float dg, int i) {
  return ramp[ramp_index(g0 + float(i) * dg + 0.5f)];
}

inline uint32_t radial_at(const uint32_t* ramp, float px0, float py0, float dpx, float dpy, float k, int i) {
  float px = px0 + float(i) * dpx, py = py0 + float(i) * dpy;
  return ramp[ramp_index(std::sqrt(px * px + py * py) * k + 0.5f)];
}

void linear_pad_scalar(uint32_t* out, const uint32_t* ramp, float g0, float dg, int n) {
  for (int i = 0; i < n; ++i) out[i] = linear_at(ramp, g0, dg, i);
}

void radial_pad_scalar(uint32_t* out, const uint32_t* ramp, float px0, float py0, float dpx, float dpy, float k,
                       int n) {
  for (int i = 0; i < n; ++i) out[i] = radial_at(ramp, px0, py0, dpx, dpy, k, i);
}

const SpanKernels kScalar{"scalar", accumulate_scalar, over_scalar, over_solid_scalar, linear_pad_scalar, radial_pad_scalar};

// The vector twins: the same arithmetic on four pixels, channels in 16-bit
// lanes; the tail of a span goes through the scalar pixel functions.
using namespace vec;

inline u32x4 twice(u32x4 f) { return f | (f << 16); }  // the factor in both 16-bit halves

inline u32x4 scale(u32x4 p, u32x4 f) {
  u16x8 f2 = as<u16x8>(twice(f));
  u16x8 rb = (as<u16x8>(p & 0x00ff00ff) * f2) >> 8;
  u16x8 ga = as<u16x8>((p >> 8) & 0x00ff00ff) * f2;
  return as<u32x4>(rb) | (as<u32x4>(ga) & 0xff00ff00);
}

inline u32x4 scale255(u32x4 p, u32x4 f) {
  const u16x8 half = {128, 128, 128, 128, 128, 128, 128, 128};
  u16x8 f2 = as<u16x8>(twice(f));
  u16x8 rb = as<u16x8>(p & 0x00ff00ff) * f2 + half;
  rb = (rb + (rb >> 8)) >> 8;
  u16x8 ga = as<u16x8>((p >> 8) & 0x00ff00ff) * f2 + half;
  ga = ga + (ga >> 8);
  return as<u32x4>(rb) | (as<u32x4>(ga) & 0xff00ff00);
}

// Running sums four cells at a time: within the vector by two shifted
// adds, then the sum so far added to every lane.
void accumulate_vector(int32_t* cells, int n) {
  const i32x4 zero = {0, 0, 0, 0}, full = {256, 256, 256, 256};
  i32x4 carry = zero;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    i32x4 v = as<i32x4>(load_u32(cells + i));
    v += __builtin_shufflevector(zero, v, 0, 4, 5, 6);
    v += __builtin_shufflevector(zero, v, 0, 1, 4, 5);
    v += carry;
    carry = __builtin_shufflevector(v, v, 3, 3, 3, 3);
    i32x4 c = v >> 8;
    store(cells + i, select(c > full, as<u32x4>(full), as<u32x4>(c)));
  }
  accumulate_from(cells + i, n - i, carry[0]);
}

inline u32x4 covered(const int32_t* coverage, const uint8_t* mask) {
  u32x4 c = load_u32(coverage);
  if (!mask) return c;
  u32x4 x = c * u32x4{mask[0], mask[1], mask[2], mask[3]};
  return (x + 1 + (x >> 8)) >> 8;
}

// Covered source pixels s over dst[0..3]; an opaque group replaces it.
inline void over4(uint32_t* dst, u32x4 s) {
  u32x4 a = s >> 24;
  if (all_equal(a, 255)) return store(dst, s);
  store(dst, s + scale255(load_u32(dst), 255 - a));
}

void over_vector(uint32_t* dst, const uint32_t* src, const int32_t* coverage, const uint8_t* mask, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    u32x4 c = covered(coverage + i, mask ? mask + i : nullptr);
    if (!any(c)) continue;
    over4(dst + i, scale(load_u32(src + i), c));
  }
  over_scalar(dst + i, src + i, coverage + i, mask ? mask + i : nullptr, n - i);
}

void over_solid_vector(uint32_t* dst, uint32_t color, const int32_t* coverage, const uint8_t* mask, int n) {
  const u32x4 s = splat(color);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    u32x4 c = covered(coverage + i, mask ? mask + i : nullptr);
    if (!any(c)) continue;
    over4(dst + i, all_equal(c, 256) ? s : scale(s, c));
  }
  over_solid_scalar(dst + i, color, coverage + i, mask ? mask + i : nullptr, n - i);
}

inline i32x4 ramp_index(f32x4 g) {
  g = select(g > 0.f, g, splat(0.f));
  g = select(g < 255.f, g, splat(255.f));
  return to_int(g);
}

inline void look_up(uint32_t* out, const uint32_t* ramp, i32x4 index) {
  for (int j = 0; j < 4; ++j) out[j] = ramp[index[j]];
}

const f32x4 kLanes = {0, 1, 2, 3};

void linear_pad_vector(uint32_t* out, const uint32_t* ramp, float g0, float dg, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) look_up(out + i, ramp, ramp_index(g0 + (splat(float(i)) + kLanes) * dg + 0.5f));
  for (; i < n; ++i) out[i] = linear_at(ramp, g0, dg, i);
}

void radial_pad_vector(uint32_t* out, const uint32_t* ramp, float px0, float py0, float dpx, float dpy, float k,
                       int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    f32x4 fi = splat(float(i)) + kLanes;
    f32x4 px = px0 + fi * dpx, py = py0 + fi * dpy;
    look_up(out + i, ramp, ramp_index(vec::sqrt(px * px + py * py) * k + 0.5f));
  }
  for (; i < n; ++i) out[i] = radial_at(ramp, px0, py0, dpx, dpy, k, i);
}

const SpanKernels kVector{"vector", accumulate_vector, over_vector, over_solid_vector, linear_pad_vector, radial_pad_vector};

const SpanKernels* active = kHaveVectors ? &kVector : &kScalar;

}  // namespace

const SpanKernels& scalar_span_kernels() { return kScalar; }
const SpanKernels* vector_span_kernels() { return kHaveVectors ? &kVector : nullptr; }
const SpanKernels& span_kernels() { return *active; }
void use_span_kernels(const SpanKernels& kernels) { active = &kernels; }

}  // namespace brelvin::render
