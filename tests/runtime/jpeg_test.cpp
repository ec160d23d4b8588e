// The JPEG decoder against libjpeg's decoding of the same files (made by
// ImageMagick at build time: baseline and progressive, 4:4:4 and 4:2:0,
// greyscale), and JPEG bitmaps inside movies (tables apart, alpha planes).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

#include "file_bytes.h"
#include "media/jpeg.h"
#include "player/player.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

std::vector<uint8_t> fixture(const std::string& name) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(tools::read_file(std::string(BRELVIN_JPEG_FIXTURES) + "/" + name, b, error)) << error;
  return b;
}

struct JpegCase {
  const char* file;
  int channels;        // of the reference decoding (.rgb or .gray)
  double max_mean;     // mean difference per channel
  int max_diff;
};

// The IDCTs differ in rounding (ours is floating point), and libjpeg
// upsamples chroma smoothly where ours repeats samples: 4:2:0 files differ
// more along colour edges.
class JpegDecode : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecode, AgreesWithLibjpeg) {
  const JpegCase& c = GetParam();
  std::vector<uint8_t> jpg = fixture(std::string(c.file) + ".jpg");
  std::vector<uint8_t> ref = fixture(std::string(c.file) + (c.channels == 3 ? ".rgb" : ".gray"));
  media::JpegResult r = media::decode_jpeg({}, {jpg.data(), jpg.size()});
  ASSERT_TRUE(r.bitmap) << r.error;
  ASSERT_EQ(r.bitmap->width(), 64);
  ASSERT_EQ(r.bitmap->height(), 48);
  ASSERT_EQ(ref.size(), size_t(64 * 48 * c.channels));
  double sum = 0;
  int worst = 0;
  for (int i = 0; i < 64 * 48; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      int ours = r.bitmap->data()[i * 4 + ch];
      int theirs = ref[size_t(i * c.channels + (c.channels == 3 ? ch : 0))];
      sum += std::abs(ours - theirs);
      worst = std::max(worst, std::abs(ours - theirs));
    }
  double mean = sum / (64 * 48 * 3);
  EXPECT_LE(mean, c.max_mean);
  EXPECT_LE(worst, c.max_diff);
  std::printf("[ %-16s ] mean %.3f worst %d\n", c.file, mean, worst);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecode,
                         testing::Values(JpegCase{"baseline444", 3, 0.2, 4}, JpegCase{"progressive444", 3, 0.2, 4},
                                         JpegCase{"baseline420", 3, 2.5, 16}, JpegCase{"progressive420", 3, 2.5, 16},
                                         JpegCase{"grey", 1, 0.2, 3}),
                         [](const testing::TestParamInfo<JpegCase>& i) { return std::string(i.param.file); });

TEST(JpegDecode, DamagedDataFailsOrDecodesPartly) {
  std::vector<uint8_t> jpg = fixture("progressive444.jpg");
  for (size_t cut : {size_t(2), size_t(20), jpg.size() / 2, jpg.size() - 3}) {
    std::vector<uint8_t> part(jpg.begin(), jpg.begin() + long(cut));
    media::JpegResult r = media::decode_jpeg({}, {part.data(), part.size()});
    if (!r.bitmap) EXPECT_FALSE(r.error.empty()) << cut;
    else EXPECT_EQ(r.bitmap->width(), 64);
  }
  // Cut before its first scan: the frame header declares a size but no
  // picture came, which fails rather than filling the size with grey.
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xff && jpg[i + 1] == 0xda) {
      media::JpegResult r = media::decode_jpeg({}, {jpg.data(), i});
      EXPECT_FALSE(r.bitmap);
      EXPECT_NE(r.error.find("no scan"), std::string::npos) << r.error;
      break;
    }
  std::vector<uint8_t> wrong = jpg;
  for (size_t i = 0; i + 3 < wrong.size(); ++i)
    if (wrong[i] == 0xff && wrong[i + 1] == 0xc2) {  // claim a size beyond the limit
      wrong[i + 5] = 0xff, wrong[i + 6] = 0xff, wrong[i + 7] = 0xff, wrong[i + 8] = 0xff;
      break;
    }
  media::JpegResult r = media::decode_jpeg({}, {wrong.data(), wrong.size()});
  EXPECT_FALSE(r.bitmap);
  EXPECT_NE(r.error.find("size"), std::string::npos) << r.error;
}

// DefineBits keeps its tables in JPEGTables; DefineBitsJPEG3 adds a
// zlib-compressed alpha plane.
TEST(JpegInMovies, TablesApartAndAlphaPlanes) {
  std::vector<uint8_t> jpg = fixture("baseline444.jpg");
  // Tables: SOI, every DQT and DHT segment, EOI. Image: everything else.
  std::vector<uint8_t> tables = {0xff, 0xd8}, image = {0xff, 0xd8};
  size_t p = 2;
  while (p + 4 <= jpg.size() && jpg[p] == 0xff && jpg[p + 1] != 0xda) {
    size_t len = size_t(jpg[p + 2] << 8 | jpg[p + 3]) + 2;
    auto& to = (jpg[p + 1] == 0xdb || jpg[p + 1] == 0xc4) ? tables : image;
    to.insert(to.end(), jpg.begin() + long(p), jpg.begin() + long(p + len));
    p += len;
  }
  image.insert(image.end(), jpg.begin() + long(p), jpg.end());
  tables.insert(tables.end(), {0xff, 0xd9});
  std::vector<uint8_t> alpha(64 * 48);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i % 64 * 4);
  uLongf zs = compressBound(uLong(alpha.size()));
  std::vector<uint8_t> z(zs);
  compress2(z.data(), &zs, alpha.data(), uLong(alpha.size()), 6);
  z.resize(zs);

  SwfWriter w(8, 64, 48, 12);
  w.tag(8, tables);
  BitWriter bits;
  bits.u16(1);
  bits.bytes(image);
  w.tag(6, bits.take());
  BitWriter j3;
  j3.u16(2);
  j3.u32(uint32_t(jpg.size()));
  j3.bytes(jpg);
  j3.bytes(z);
  w.tag(35, j3.take());
  w.show_frame();
  auto file = w.finish();
  auto movie = swf::load_movie({file.data(), file.size()});
  ASSERT_TRUE(movie.ok()) << movie.error();
  auto* bits_def = static_cast<const swf::BitmapDef*>(movie.value()->find(1));
  auto* j3_def = static_cast<const swf::BitmapDef*>(movie.value()->find(2));
  ASSERT_TRUE(bits_def && bits_def->bitmap) << (bits_def ? bits_def->decode_error : "missing");
  ASSERT_TRUE(j3_def && j3_def->bitmap) << (j3_def ? j3_def->decode_error : "missing");
  media::JpegResult whole = media::decode_jpeg({}, {jpg.data(), jpg.size()});
  ASSERT_TRUE(whole.bitmap);
  EXPECT_EQ(0, std::memcmp(bits_def->bitmap->data(), whole.bitmap->data(), 64 * 48 * 4));
  for (int x : {0, 10, 63}) {
    const uint8_t* px = j3_def->bitmap->row(20) + x * 4;
    const uint8_t* solid = whole.bitmap->row(20) + x * 4;
    EXPECT_EQ(px[3], x * 4);
    EXPECT_EQ(px[0], solid[0] * (x * 4) / 255);  // premultiplied by the plane
  }
}

}  // namespace
}  // namespace brelvin::test
