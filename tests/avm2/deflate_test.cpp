// The compressor behind ByteArray.compress: what it writes inflates back to
// the input, and repetitive input gets smaller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/deflate.h"
#include "base/inflate.h"

using namespace brelvin;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Pseudo-random text of four letters: few matches, but two bits of each literal's eight carry it.
std::vector<uint8_t> few_letters(size_t size) {
  std::vector<uint8_t> text(size);
  uint32_t x = 99;
  for (auto& b : text) b = static_cast<uint8_t>("acgt"[(x = x * 1103515245 + 12345) >> 30]);
  return text;
}

TEST(Deflate, RoundTripsThroughInflate) {
  std::vector<uint8_t> pseudo_random(70000);
  uint32_t x = 12345;
  for (auto& b : pseudo_random) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  std::vector<uint8_t> far_repeat(40000, 'a');
  for (size_t i = 0; i < 300; ++i) far_repeat[i] = far_repeat[i + 32500] = static_cast<uint8_t>(i * 7);
  const std::vector<std::vector<uint8_t>> inputs = {
      {},                                         // nothing
      bytes_of("x"),                              // one literal
      std::vector<uint8_t>(1000, 0),              // runs longer than one match
      bytes_of("abcabcabcabcabcabcabcabcabc"),    // overlapping match
      pseudo_random,                              // no matches, past the window
      far_repeat,                                 // a match near the window's edge
      few_letters(5000),                          // a fitted code table
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.size());
    std::vector<uint8_t> zlib = zlib_deflate(ByteSpan(in.data(), in.size()));
    InflateResult r = zlib_inflate(ByteSpan(zlib.data(), zlib.size()), 1u << 24);
    ASSERT_TRUE(r.complete) << r.error;
    EXPECT_EQ(r.bytes, in);
    std::vector<uint8_t> raw = raw_deflate(ByteSpan(in.data(), in.size()));
    InflateResult q = raw_inflate(ByteSpan(raw.data(), raw.size()), 1u << 24);
    ASSERT_TRUE(q.complete) << q.error;
    EXPECT_EQ(q.bytes, in);
  }
}

TEST(Deflate, RepetitiveInputShrinks) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "compress me ";
  std::vector<uint8_t> in = bytes_of(text);
  EXPECT_LT(zlib_deflate(ByteSpan(in.data(), in.size())).size(), in.size() / 20);
  // A code table fitted to the input: zlib's own output is 1319 bytes with
  // fitted codes and 1849 with the fixed ones.
  std::vector<uint8_t> letters = few_letters(4000);
  std::vector<uint8_t> fitted = zlib_deflate(ByteSpan(letters.data(), letters.size()));
  EXPECT_EQ((fitted[2] >> 1) & 3, 2) << "a block of dynamic codes";
  EXPECT_LT(fitted.size(), 1400u);
  // Four literals: too short for a table to pay, so fixed codes: 2 header bytes, 6 of codes, 4 of checksum.
  std::vector<uint8_t> test = bytes_of("test");
  EXPECT_EQ(zlib_deflate(ByteSpan(test.data(), test.size())).size(), 12u);
}

}  // namespace
