// The container: signatures, compression (our inflate and LZMA checked
// against zlib and liblzma output), headers, and damaged files.
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <random>

#include "swf/container.h"
#include "base/inflate.h"
#include "base/lzma.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

// The generator is seeded from the size and kind, so a case gets the same bytes on every run. In
// the runs kind about one byte in four is freshly drawn and the others repeat their neighbour;
// index 0 can only repeat itself, which is still the vector's initial zero.
std::vector<uint8_t> sample_bytes(size_t n, int kind) {
  std::mt19937 rng(uint32_t(n * 31 + kind));
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    if (kind == 0) v[i] = uint8_t(rng());                        // incompressible
    else if (kind == 1) v[i] = uint8_t("abcabcabd"[i % 9]);     // long repeats
    else v[i] = uint8_t(rng() % 4 == 0 ? rng() : v[i ? i - 1 : 0]);  // runs
  }
  return v;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& in, int level) {
  uLongf size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(size);
  // The size goes in as the buffer's capacity and comes back as the number of bytes written, so
  // the resize after it trims the unused tail.
  compress2(out.data(), &size, in.data(), uLong(in.size()), level);
  out.resize(size);
  return out;
}

// liblzma's "alone" format: 5 property bytes, 8 size bytes, the raw stream.
std::vector<uint8_t> lzma_alone(const std::vector<uint8_t>& in, uint32_t preset) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, preset);
  lzma_stream s = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&s, &opt), LZMA_OK);
  // One call with LZMA_FINISH has to reach the end of the stream, so the buffer leaves room for
  // incompressible input to grow, and the fixed 1024 covers the headers when the input is empty.
  std::vector<uint8_t> out(in.size() + in.size() / 2 + 1024);
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  return out;
}

// The level serves both as zlib's compression level and as liblzma's preset, so it must stay
// within 0 to 9.
struct CodecCase {
  size_t size;
  int kind;
  int level;
};

class Codecs : public testing::TestWithParam<CodecCase> {};

TEST_P(Codecs, InflateMatchesZlib) {
  auto [size, kind, level] = GetParam();
  auto data = sample_bytes(size, kind);
  auto z = zlib_compress(data, level);
  // The limit lies ten bytes above the real size, so it is the stream's own end that completes the
  // decode, not the limit.
  InflateResult r = zlib_inflate({z.data(), z.size()}, data.size() + 10);
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.bytes, data);
}

TEST_P(Codecs, LzmaMatchesLiblzma) {
  auto [size, kind, level] = GetParam();
  auto data = sample_bytes(size, kind);
  auto a = lzma_alone(data, uint32_t(level));
  // The raw stream starts after 5 + 8 = 13 bytes; a shorter result would make the size subtraction
  // below wrap around.
  ASSERT_GE(a.size(), 13u);
  LzmaResult r = lzma_decode({a.data(), 5}, {a.data() + 13, a.size() - 13}, data.size());
  EXPECT_TRUE(r.complete) << r.error;
  EXPECT_EQ(r.bytes, data);
}

// The sizes include empty and one-byte input. 70000 random bytes exceed the 65535 that a stored
// deflate block can hold, and level 0 makes zlib store without compressing.
INSTANTIATE_TEST_SUITE_P(Sizes, Codecs,
                         testing::Values(CodecCase{0, 0, 6}, CodecCase{1, 0, 6}, CodecCase{1000, 0, 1}, CodecCase{70000, 0, 9},
                                         CodecCase{100000, 1, 9}, CodecCase{200000, 2, 6}, CodecCase{300000, 2, 0}));

TEST(Inflate, StopsAtTheOutputLimit) {
  auto data = sample_bytes(100000, 1);
  auto z = zlib_compress(data, 9);
  InflateResult r = zlib_inflate({z.data(), z.size()}, 5000);
  EXPECT_FALSE(r.complete);
  // This has to stop the test on a mismatch, because the comparison below reads as many bytes from
  // the data as the result holds.
  ASSERT_EQ(r.bytes.size(), 5000u);
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
}

TEST(Inflate, DamagedStreamKeepsWhatCameBefore) {
  auto data = sample_bytes(50000, 2);
  auto z = zlib_compress(data, 6);
  // Half the stream is gone, including the checksum at its end, so the decoder runs out of input
  // partway.
  z.resize(z.size() / 2);
  InflateResult r = zlib_inflate({z.data(), z.size()}, data.size());
  EXPECT_FALSE(r.complete);
  EXPECT_FALSE(r.error.empty());
  EXPECT_GT(r.bytes.size(), 0u);
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
}

std::vector<uint8_t> small_movie() {
  SwfWriter w(9, 320, 240, 25);
  w.background({10, 20, 30, 255});
  w.show_frame();
  w.show_frame();
  return w.finish('F');
}

// ZWS: signature, version, uncompressed length, compressed length, 5
// property bytes, the raw stream.
std::vector<uint8_t> to_zws(const std::vector<uint8_t>& fws) {
  // The eight header bytes stay uncompressed in a compressed movie; only what follows them is
  // encoded.
  std::vector<uint8_t> body(fws.begin() + 8, fws.end());
  auto a = lzma_alone(body, 6);
  std::vector<uint8_t> out = {'Z', 'W', 'S', fws[3], fws[4], fws[5], fws[6], fws[7]};
  // The compressed length counts the raw stream alone, without the property bytes. It is written
  // low byte first: 300 would become 44, 1, 0, 0.
  uint32_t clen = uint32_t(a.size() - 13);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(clen >> (8 * i)));
  out.insert(out.end(), a.begin(), a.begin() + 5);
  out.insert(out.end(), a.begin() + 13, a.end());
  return out;
}

TEST(Container, AllThreeSignaturesGiveTheSameMovie) {
  SwfWriter w(9, 320, 240, 25);
  w.background({10, 20, 30, 255});
  w.show_frame();
  w.show_frame();
  auto fws = w.finish('F');
  auto cws = w.finish('C');
  auto zws = to_zws(fws);
  for (const auto* file : {&fws, &cws, &zws}) {
    auto m = swf::load_movie({file->data(), file->size()});
    ASSERT_TRUE(m.ok()) << m.error();
    const swf::Header& h = m.value()->header();
    EXPECT_EQ(h.version, 9);
    // The frame size is in twips, 20 to a pixel, so 320 pixels become 6400.
    EXPECT_EQ(h.frame_size.x_max, 320 * 20);
    EXPECT_EQ(h.frame_size.y_max, 240 * 20);
    EXPECT_DOUBLE_EQ(h.frame_rate, 25);
    EXPECT_EQ(h.frame_count, 2);
    EXPECT_EQ(m.value()->timeline.frames.size(), 2u);
    EXPECT_EQ(m.value()->background, (Rgba{10, 20, 30, 255}));
    EXPECT_TRUE(m.value()->warnings.empty());
    EXPECT_EQ(m.value()->container.body, std::vector<uint8_t>(fws.begin() + 8, fws.end()));
  }
}

TEST(Container, RefusesWhatIsNotAMovie) {
  struct Bad {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> huge = small_movie();
  huge[4] = huge[5] = huge[6] = 0xff, huge[7] = 0x7f;  // declares 2 GiB
  // The body is still plain, not a zlib stream, so the expected message also shows that the
  // declared length is refused before decompression is tried.
  huge[0] = 'C';
  // The declared length is only 100, so this one gets past the limit and fails on its five body
  // bytes.
  std::vector<uint8_t> garbage_zlib = {'C', 'W', 'S', 10, 100, 0, 0, 0, 1, 2, 3, 4, 5};
  // In the last case the single body byte 0xf8 starts with five set bits, declaring four
  // frame-size fields of 31 bits. That takes 5 + 4 * 31 = 129 bits, and only 8 are there.
  for (const Bad& b : std::vector<Bad>{{{}, "too short"},
                                        {{'F', 'W', 'X', 8, 0, 0, 0, 0}, "bad signature"},
                                        {{'G', 'W', 'S', 8, 30, 0, 0, 0, 0}, "bad signature"},
                                        {huge, "limit"},
                                        {garbage_zlib, "could not be decoded"},
                                        {{'F', 'W', 'S', 8, 9, 0, 0, 0, 0xf8}, "header cut short"}}) {
    auto m = swf::load_movie({b.bytes.data(), b.bytes.size()});
    ASSERT_FALSE(m.ok()) << b.message;
    EXPECT_NE(m.error().find(b.message), std::string::npos) << m.error();
  }
}

TEST(Container, TruncatedMoviePlaysWhatArrived) {
  SwfWriter w(8, 100, 100, 12);
  for (int i = 0; i < 50; ++i) {
    w.label("f" + std::to_string(i));
    w.show_frame();
  }
  for (char sig : {'F', 'C'}) {
    auto file = w.finish(sig);
    // The header still declares the full length. The frame bounds below are loose because two
    // thirds of a compressed file need not hold two thirds of the frames.
    file.resize(file.size() * 2 / 3);
    auto m = swf::load_movie({file.data(), file.size()});
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_GT(m.value()->timeline.frames.size(), 5u);
    EXPECT_LT(m.value()->timeline.frames.size(), 50u);
    EXPECT_FALSE(m.value()->warnings.empty());
  }
}

TEST(TagReader, TagRunningPastTheEndStopsTheWalk) {
  // A ShowFrame, then a long-form tag declaring 1000 bytes with 3 present.
  std::vector<uint8_t> stream = {0x40, 0x00, 0xbf, 0x00, 0xe8, 0x03, 0x00, 0x00, 1, 2, 3};
  // A tag header is a little-endian word with the code above a six-bit length. 0x0040 is code 1
  // with length 0; 0x00bf is code 2 with length 63, which means a 32-bit length follows, here
  // 0x3e8 = 1000.
  swf::TagReader tags({stream.data(), stream.size()});
  swf::Tag t;
  ASSERT_TRUE(tags.next(t));
  EXPECT_EQ(t.code, 1);
  EXPECT_FALSE(tags.next(t));
  EXPECT_NE(tags.error().find("runs past"), std::string::npos);
}

TEST(Reader, ReadsPastTheEndGiveZerosAndAStickyError) {
  const uint8_t bytes[] = {0xff, 0x80};
  Reader r(bytes, 2);
  // Nine bits take all of 0xff and the top bit of 0x80. The next read uses up the last seven
  // exactly, which is not yet an error.
  EXPECT_EQ(r.ub(9), 0x1ffu);
  EXPECT_EQ(r.sb(7), 0);  // only 7 bits remain: 0000000
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0);
  EXPECT_EQ(r.string(), "");
  const uint8_t enc[] = {0xe5, 0x8e, 0x26};  // 624485
  Reader e(enc, 3);
  // Seven bits come from each byte, lowest group first: 101 + (14 << 7) + (38 << 14) = 624485.
  EXPECT_EQ(e.encoded_u32(), 624485u);
  const uint8_t fx[] = {0x80, 0x01, 0x00, 0x00, 0x01, 0x00};
  Reader f(fx, 6);
  // The first two bytes are 0x0180 = 384, and 384 / 256 = 1.5; the other four are 0x00010000, and
  // 65536 / 65536 = 1.
  EXPECT_DOUBLE_EQ(f.fixed8(), 1.5);
  EXPECT_DOUBLE_EQ(f.fixed16(), 1.0);
}

}  // namespace
}  // namespace brelvin::test
