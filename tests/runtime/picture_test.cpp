// PNG and GIF pictures (which DefineBitsJPEG2-4 may carry) against
// ImageMagick's decoding of the same files, made at build time.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "media/gif.h"
#include "media/png.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

std::vector<uint8_t> fixture(const std::string& name) {
  std::vector<uint8_t> b;
  std::string error;
  EXPECT_TRUE(tools::read_file(std::string(BRELVIN_PICTURE_FIXTURES) + "/" + name, b, error)) << error;
  return b;
}

class Pictures : public testing::TestWithParam<const char*> {};

TEST_P(Pictures, MatchImageMagick) {
  std::string name = GetParam();
  std::vector<uint8_t> file = fixture(name), ref = fixture(name + ".rgba");
  ByteSpan bytes{file.data(), file.size()};
  media::PictureResult r = media::is_png(bytes) ? media::decode_png(bytes) : media::decode_gif(bytes);
  ASSERT_TRUE(r.bitmap) << r.error;
  ASSERT_EQ(size_t(r.bitmap->width()) * r.bitmap->height() * 4, ref.size());
  int worst = 0;
  for (size_t i = 0; i < ref.size(); i += 4) {
    uint32_t a = ref[i + 3];
    for (int c = 0; c < 4; ++c) {
      int want = c == 3 ? int(a) : int(ref[i + size_t(c)] * a / 255);  // ours is premultiplied
      worst = std::max(worst, std::abs(int(r.bitmap->data()[i + size_t(c)]) - want));
    }
  }
  // 16-bit samples keep their high byte where ImageMagick rounds.
  EXPECT_LE(worst, 1) << name;
}

INSTANTIATE_TEST_SUITE_P(Files, Pictures, testing::Values("rgba.png", "palette.png", "grey16.png", "interlaced.png", "transparent.gif"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
                         });

TEST(Pictures, DamagedFilesFailWithAReason) {
  for (const char* name : {"rgba.png", "transparent.gif"}) {
    std::vector<uint8_t> f = fixture(name);
    for (size_t cut : {size_t(10), size_t(30), f.size() / 2}) {
      ByteSpan b{f.data(), cut};
      media::PictureResult r = media::is_png(b) ? media::decode_png(b) : media::decode_gif(b);
      if (!r.bitmap) {
        EXPECT_FALSE(r.error.empty()) << name << " cut at " << cut;
      }
    }
  }
}

TEST(Pictures, PngInsideAJpegTag) {
  std::vector<uint8_t> png = fixture("palette.png");
  SwfWriter w(8, 40, 30, 12);
  BitWriter b;
  b.u16(3);
  b.bytes(png);
  w.tag(21, b.take());  // DefineBitsJPEG2 holding a PNG
  w.show_frame();
  auto file = w.finish();
  auto movie = swf::load_movie({file.data(), file.size()});
  ASSERT_TRUE(movie.ok());
  auto* def = static_cast<const swf::BitmapDef*>(movie.value()->find(3));
  ASSERT_TRUE(def && def->bitmap) << (def ? def->decode_error : "missing");
  EXPECT_EQ(def->bitmap->width(), 40);
}

}  // namespace
}  // namespace brelvin::test
