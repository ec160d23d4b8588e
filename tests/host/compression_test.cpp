/*
 * Checks both compressors by undoing their work with zlib and the Brotli decoder and comparing
 * with the input. The same four inputs serve both formats: nothing, a single byte, repetitive text
 * and noise. Beyond the round trip, the tests fix details of the output that a decoder would
 * accept in other forms: the gzip header and the Brotli window size.
 */
#include "commands/compression.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace vantreo::commands {
namespace {

std::vector<std::uint8_t> gunzip(const std::vector<std::uint8_t>& member) {
  z_stream stream{};
  // Adding 16 makes zlib expect a gzip wrapper, so its header and checksum are verified too.
  EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[16384];
  stream.next_in = const_cast<Bytef*>(member.data());
  stream.avail_in = static_cast<uInt>(member.size());
  int result = Z_OK;
  // Ends at the end of the stream or at the first error. Input that stops short gives Z_BUF_ERROR
  // instead of Z_OK, so the loop cannot run on forever.
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

std::vector<std::uint8_t> unbrotli(const std::vector<std::uint8_t>& stream, std::size_t size) {
  // The spare byte gives empty input a real buffer and lets an output one byte too long show up in
  // the comparison.
  std::vector<std::uint8_t> out(size + 1);
  std::size_t decoded = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, out.data()), BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(decoded);
  return out;
}

std::vector<std::vector<std::uint8_t>> inputs() {
  // The fixed seed makes the noise the same in each run.
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(300000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> text;
  for (int i = 0; i < 5000; ++i) text.insert(text.end(), {'w', 'a', 's', 'm', ' '});
  return {{}, {'x'}, text, noise};
}

TEST(Gzip, FixedHeaderAndDecompressesToTheInput) {
  const std::vector<std::uint8_t> header = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff};
  for (const auto& input : inputs()) {
    auto member = gzip_member(input.data(), input.size());
    ASSERT_TRUE(member);
    // Ten bytes of header and eight of trailer, which holds the checksum and the input's length.
    ASSERT_GE(member->size(), header.size() + 8);
    EXPECT_EQ(std::vector<std::uint8_t>(member->begin(), member->begin() + 10), header);
    EXPECT_EQ(gunzip(*member), input) << input.size();
    const std::size_t n = member->size();
    // The length is stored lowest byte first: 300000 is 0x000493e0, so the member ends in e0 93 04
    // 00. The top byte is widened to unsigned before its shift, because it could reach the sign
    // bit of an int.
    const std::uint32_t isize = (*member)[n - 4] | (*member)[n - 3] << 8 | (*member)[n - 2] << 16 | (std::uint32_t)(*member)[n - 1] << 24;
    EXPECT_EQ(isize, input.size());
  }
}

TEST(Brotli, DecompressesToTheInputWithA22BitWindow) {
  for (const auto& input : inputs()) {
    auto stream = brotli_stream(input.data(), input.size());
    ASSERT_TRUE(stream);
    EXPECT_EQ(unbrotli(*stream, input.size()), input) << input.size();
    // The stream header's WBITS field: a 1 bit, then 3 bits n with 17 + n = 22.
    ASSERT_FALSE(stream->empty());
    // n is 5, binary 101; with the 1 bit below it that makes 1011, or 0x0b. The upper four bits
    // belong to what follows and are masked off.
    EXPECT_EQ((*stream)[0] & 0x0f, 0x0b) << input.size();
  }
}

}  // namespace
}  // namespace vantreo::commands
