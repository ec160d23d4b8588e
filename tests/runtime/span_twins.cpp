/*
 * Feeds two kernel sets the same generated pixels, coverage, masks and gradient positions and
 * describes the first place where their output differs. One generator supplies the random input,
 * so each draw depends on those before it. The kernels write into their output buffers, which is
 * why both sets start from separate copies of the same data. The comparison stops at the first
 * mismatch, and an empty string means agreement.
 */
#include "span_twins.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace brelvin::test {
namespace {

// An xorshift generator. Its state must never be zero, since shifts and xors would keep it there.
struct Random {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t below(uint32_t n) { return next() % n; }
  // A premultiplied pixel: fully transparent, opaque or in between.
  uint32_t pixel() {
    uint32_t pick = below(4);
    uint32_t a = pick == 0 ? 0 : (pick == 1 ? 255 : below(256));
    // Premultiplied colour can't exceed alpha, so channels are drawn from 0 to a. With a = 0 the
    // whole pixel is zero.
    return below(a + 1) | below(a + 1) << 8 | below(a + 1) << 16 | a << 24;
  }
};

// Coverage as a rasteriser makes it: runs outside and inside with partial
// pixels between, or (dense) any value anywhere.
std::vector<int32_t> coverage_row(Random& r, int n, bool dense) {
  std::vector<int32_t> c(static_cast<size_t>(n));
  int32_t run = 0;
  for (int i = 0; i < n; ++i) {
    if (dense) {
      c[size_t(i)] = int32_t(r.below(257));
      continue;
    }
    // The run flips between 0 and 256 about once in six pixels; one pixel in five gets any value
    // from 0 to 256 without ending the run.
    if (r.below(6) == 0) run = run ? 0 : 256;
    c[size_t(i)] = r.below(5) == 0 ? int32_t(r.below(257)) : run;
  }
  return c;
}

std::string where(const char* kernel, int n, int i, uint32_t a, uint32_t b) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, span of %d: pixel %d is %08x in one and %08x in the other", kernel, n, i,
                unsigned(a), unsigned(b));
  return text;
}

std::string first_difference(const char* kernel, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return where(kernel, int(a.size()), int(i), a[i], b[i]);
  return "";
}

}  // namespace

std::string compare_span_twins(const render::SpanKernels& ka, const render::SpanKernels& kb, uint32_t seed) {
  // Setting the low bit keeps the state nonzero. Seeds 2 and 3 therefore both start from 3.
  Random r{seed | 1};
  std::vector<uint32_t> ramp(256);
  for (uint32_t& p : ramp) p = r.pixel();
  const float nan = std::nanf("");
  // Multiples of four sit beside lengths that leave a remainder, so both whole groups and leftover
  // pixels are compared.
  for (int n : {1, 3, 4, 5, 8, 17, 64, 203}) {
    for (int round = 0; round < 8; ++round) {
      // The three bits of round choose dense coverage, a mask and opaque sources, so eight rounds
      // meet each combination once. Round 5 is dense, unmasked and opaque.
      bool dense = round & 1, masked = round & 2;
      std::vector<uint32_t> dst(static_cast<size_t>(n)), src(static_cast<size_t>(n));
      for (size_t i = 0; i < dst.size(); ++i) dst[i] = r.pixel(), src[i] = r.pixel();
      if (round & 4)  // opaque sources, where whole groups replace what is below
        for (uint32_t& p : src) p |= 0xff000000u;
      std::vector<int32_t> cov = coverage_row(r, n, dense);
      std::vector<uint8_t> mask(static_cast<size_t>(n));
      for (uint8_t& m : mask) m = uint8_t(r.below(3) == 0 ? 255 * r.below(2) : r.below(256));
      const uint8_t* m = masked ? mask.data() : nullptr;

      // Coverage changes as a row of crossings leaves them (sums up to
      // a few times full coverage).
      std::vector<int32_t> ca(static_cast<size_t>(n)), cb;
      // About a third of the cells change, by -65536 to 65535; 65536 is one full pixel of coverage
      // before scaling to 256.
      for (int32_t& v : ca) v = r.below(3) ? 0 : int32_t(r.below(65536 * 2)) - 65536;
      cb = ca;
      ka.accumulate(ca.data(), n);
      kb.accumulate(cb.data(), n);
      for (int i = 0; i < n; ++i)
        if (ca[size_t(i)] != cb[size_t(i)]) return where("accumulate", n, i, uint32_t(ca[size_t(i)]), uint32_t(cb[size_t(i)]));

      std::vector<uint32_t> a = dst, b = dst;
      ka.over(a.data(), src.data(), cov.data(), m, n);
      kb.over(b.data(), src.data(), cov.data(), m, n);
      if (std::string d = first_difference("over", a, b); !d.empty()) return d;

      // In the opaque rounds src[0] already has alpha 255, so the solid colour is opaque too.
      uint32_t color = round & 4 ? src[0] : r.pixel();
      a = dst, b = dst;
      ka.over_solid(a.data(), color, cov.data(), m, n);
      kb.over_solid(b.data(), color, cov.data(), m, n);
      if (std::string d = first_difference("over_solid", a, b); !d.empty()) return d;
    }
    // Ramp positions from before the start, across, and past the end.
    const float linear[][2] = {{-300, 3.1f}, {-0.5f, 0.37f}, {0, 0}, {100.25f, -1.3f}, {254.7f, 1e-3f}, {nan, 1}};
    for (const auto& g : linear) {
      std::vector<uint32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      ka.linear_pad(a.data(), ramp.data(), g[0], g[1], n);
      kb.linear_pad(b.data(), ramp.data(), g[0], g[1], n);
      if (std::string d = first_difference("linear_pad", a, b); !d.empty()) return d;
    }
    // With the factor 255 / 16384, distance 16384 reaches the last ramp entry. (-9000, 300) is
    // about 9005 away and lands near entry 140, while (16000, -16000) lies past the end.
    const float radial[][4] = {{-9000, 300, 97.5f, 11}, {0.25f, 0, 0.5f, 0}, {16000, -16000, -81, 40}, {nan, 0, 1, 1}};
    for (const auto& g : radial) {
      std::vector<uint32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      ka.radial_pad(a.data(), ramp.data(), g[0], g[1], g[2], g[3], 255 / 16384.f, n);
      kb.radial_pad(b.data(), ramp.data(), g[0], g[1], g[2], g[3], 255 / 16384.f, n);
      if (std::string d = first_difference("radial_pad", a, b); !d.empty()) return d;
    }
  }
  return "";
}

}  // namespace brelvin::test
