// The per-pixel loops of drawing, in two twins that give the same pixels:
// a scalar one and one on 128-bit vectors (four pixels at a time). The
// canvas and the paints call whichever is active; the vector set is the
// default where the target has vector registers, and tests run both on the
// same input.
#pragma once
#include <cstdint>

namespace brelvin::render {

// Turns cells[0..n) of coverage changes (1/256ths) into coverage, capped
// at full: cells[i] = min(256, (cells[0] + .. + cells[i]) / 256).
using Accumulate = void (*)(int32_t* cells, int n);

// Coverage is 0..256 per pixel (256: fully inside); a mask is 0..255 per
// pixel or null. Pixels are premultiplied RGBA, R in the low byte.
struct SpanKernels {
  const char* name;
  Accumulate accumulate;
  // dst = src * coverage + dst * (1 - source alpha * coverage).
  void (*over)(uint32_t* dst, const uint32_t* src, const int32_t* coverage, const uint8_t* mask, int n);
  // The same with every source pixel the one colour.
  void (*over_solid)(uint32_t* dst, uint32_t color, const int32_t* coverage, const uint8_t* mask, int n);
  // Gradient colours from a 256-entry ramp, padded at both ends. Pixel i's
  // ramp position (0..255, before rounding) is g0 + i * dg for a linear
  // gradient, and k * |(px0 + i * dpx, py0 + i * dpy)| for a radial one.
  void (*linear_pad)(uint32_t* out, const uint32_t* ramp, float g0, float dg, int n);
  void (*radial_pad)(uint32_t* out, const uint32_t* ramp, float px0, float py0, float dpx, float dpy, float k, int n);
};

// Each channel of a pixel times f/256 (f up to 256), two channels per multiply.
inline uint32_t scale_pixel(uint32_t p, uint32_t f) {
  return ((((p & 0x00ff00ff) * f) >> 8) & 0x00ff00ff) | ((((p >> 8) & 0x00ff00ff) * f) & 0xff00ff00);
}

const SpanKernels& scalar_span_kernels();
// Null where the target has no vector registers.
const SpanKernels* vector_span_kernels();

const SpanKernels& span_kernels();
void use_span_kernels(const SpanKernels& kernels);

}  // namespace brelvin::render
