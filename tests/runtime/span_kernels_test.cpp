// The span kernels: known results of the scalar set, and the vector set
// giving the same pixels on generated spans.
#include <gtest/gtest.h>

#include "render/span_kernels.h"
#include "span_twins.h"

namespace brelvin::test {
namespace {

using render::SpanKernels;

TEST(SpanKernels, ScalarOverGivesKnownPixels) {
  const uint32_t white = 0xffffffff, red = 0xff0000ff, half_red = 0x80000080;
  struct Row {
    uint32_t dst, src;
    int32_t coverage;
    int mask;  // -1: none
    uint32_t expected;
  } rows[] = {
      {white, red, 256, -1, red},         // inside, opaque: replaced
      {white, red, 0, -1, white},         // outside: untouched
      {white, red, 128, -1, 0xff8080ff},  // half covered: half of each
      {white, half_red, 256, -1, 0xff7f7fff},
      {white, red, 256, 0, white},        // masked out
      {white, red, 256, 255, red},
      {white, red, 256, 128, 0xff8080ff},
      {0, half_red, 64, -1, 0x20000020},  // over nothing: the covered source
  };
  for (const Row& r : rows) {
    uint32_t dst = r.dst;
    uint8_t mask = uint8_t(r.mask);
    render::scalar_span_kernels().over(&dst, &r.src, &r.coverage, r.mask < 0 ? nullptr : &mask, 1);
    EXPECT_EQ(dst, r.expected) << std::hex << r.src << " over " << r.dst << " at " << std::dec << r.coverage;
  }
}

// Cells of a span from x 1.5 to 4.25 on one sub-scanline of four and one
// from 2 to 4 on the other three; then two overlapping full spans.
TEST(SpanKernels, ScalarAccumulateSumsAndCaps) {
  const int32_t q = 64;  // a sub-scanline's share, per 1/256th of a pixel
  int32_t cells[6] = {0, 128 * q, (128 + 3 * 256) * q, 0, (-192 - 3 * 256) * q, -64 * q};
  render::scalar_span_kernels().accumulate(cells, 6);
  EXPECT_EQ(std::vector<int32_t>(cells, cells + 6), (std::vector<int32_t>{0, 32, 256, 256, 16, 0}));
  int32_t twice[2] = {2 * 256 * 256, -2 * 256 * 256};
  render::scalar_span_kernels().accumulate(twice, 2);
  EXPECT_EQ(std::vector<int32_t>(twice, twice + 2), (std::vector<int32_t>{256, 0}));
}

TEST(SpanKernels, ScalarGradientsClampToTheirEnds) {
  uint32_t ramp[256];
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = i;
  uint32_t out[6];
  // Positions -1.5 .. 255.9 in steps of 51.48: the first clamps to 0, the
  // others round to the nearest entry, and past 255 stays at 255.
  render::scalar_span_kernels().linear_pad(out, ramp, -1.5f, 51.48f, 6);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 50, 101, 153, 204, 255}));
  // Radial: distance times k; (3, 4) is 5 away.
  render::scalar_span_kernels().radial_pad(out, ramp, 3, 4, 0, 0, 10, 1);
  EXPECT_EQ(out[0], 50u);
  render::scalar_span_kernels().radial_pad(out, ramp, 300, 400, 0, 0, 10, 1);
  EXPECT_EQ(out[0], 255u);
}

TEST(SpanKernels, VectorTwinsGiveTheScalarPixels) {
  const SpanKernels* vector = render::vector_span_kernels();
  if (!vector) GTEST_SKIP() << "this build has no vector kernels";
  for (uint32_t seed = 1; seed <= 16; ++seed)
    EXPECT_EQ(compare_span_twins(render::scalar_span_kernels(), *vector, seed), "") << "seed " << seed;
}

}  // namespace
}  // namespace brelvin::test
