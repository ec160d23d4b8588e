/*
 * Pins down a strict Base64 decoder whose result holds either the bytes or a Base64Error with a
 * text. The first two tests use tables, one of accepted inputs and one of refusals with their
 * exact messages. The third encodes all 256 byte values with its own small encoder and decodes
 * them again.
 */
#include "commands/base64.h"

#include <gtest/gtest.h>

namespace vantreo::commands {
namespace {

struct Decoded {
  const char* input;
  std::vector<std::uint8_t> bytes;
};

TEST(Base64, DecodesCanonicalInput) {
  const Decoded cases[] = {
      {"", {}},
      {"aGk=", {'h', 'i'}},
      {"aGVsbG8=", {'h', 'e', 'l', 'l', 'o'}},
      {"AA==", {0}},
      {"////", {0xff, 0xff, 0xff}},
      {"+/+/", {0xfb, 0xff, 0xbf}},
  };
  for (const Decoded& c : cases) {
    auto result = decode_base64(c.input);
    // The held alternative is asserted first because std::get throws when the variant holds the
    // other one.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result)) << c.input;
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(result), c.bytes) << c.input;
  }
}

struct Refused {
  const char* input;
  const char* error;
};

TEST(Base64, RefusesWithTheErrorText) {
  // A symbol is reported by its character code and its offset from 0. The last symbol before
  // padding must leave its unused bits at zero: in "aGk=" k is 36, binary 100100, and its low two
  // bits are free, but l is 37 and sets one of them. With two padding signs four bits are unused,
  // so B (1) and G (6) are refused there.
  const Refused cases[] = {
      {"*", "Invalid symbol 42, offset 0."},
      {"aGk*", "Invalid symbol 42, offset 3."},
      {"aG k=", "Invalid symbol 32, offset 2."},       // inner white space is not trimmed
      {"aGk=\n", "Invalid symbol 61, offset 3."},     // padding must end the text
      {"aGVsbG8-", "Invalid symbol 45, offset 7."},    // the URL-safe alphabet is not accepted
      {"A===", "Invalid symbol 61, offset 1."},
      {"AA=A", "Invalid symbol 61, offset 2."},
      {"AAAAA", "Invalid input length: 5"},
      {"AAAAAAAAA", "Invalid input length: 9"},
      {"aGl=", "Invalid last symbol 108, offset 2."},  // trailing bits set
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"aGk", "Invalid padding"},                      // padding is required
      {"aGk==", "Invalid input length: 5"},
      {"aG==", "Invalid last symbol 71, offset 1."},
      {"aGVsbA=", "Invalid padding"},
      {"aGVsbG8", "Invalid padding"},
  };
  for (const Refused& c : cases) {
    auto result = decode_base64(c.input);
    ASSERT_TRUE(std::holds_alternative<Base64Error>(result)) << c.input;
    EXPECT_EQ(std::get<Base64Error>(result).text, c.error) << c.input;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  // Encoded independently of the decoder, three bytes at a time.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // 256 is 85 * 3 + 1, so the last group holds a single byte.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    // The first byte goes into the top 8 of 24 bits, and absent bytes count as zero, which leaves
    // the unused bits clear as the decoder demands.
    std::uint32_t group = bytes[i] << 16 | (n > 1 ? bytes[i + 1] << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
    // n bytes need n + 1 symbols and padding fills the rest: the last group becomes two symbols
    // and "==".
    for (std::size_t k = 0; k < 4; ++k) text += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  auto result = decode_base64(text);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(result), bytes);
}

}  // namespace
}  // namespace vantreo::commands
