// PNG and GIF pictures (which DefineBitsJPEG2-4 may carry) against
// ImageMagick's decoding of the same files, made at build time.
#include <gtest/gtest.h>
#include <zlib.h>

#include "file_bytes.h"
#include "media/gif.h"
#include "media/png.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever bytes were read.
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
  // The bytes choose the decoder, not the extension: whatever lacks a PNG signature goes to the
  // GIF decoder.
  media::PictureResult r = media::is_png(bytes) ? media::decode_png(bytes) : media::decode_gif(bytes);
  ASSERT_TRUE(r.bitmap) << r.error;
  // The loop below runs to the reference's size and reads the bitmap at the same offsets, so the
  // two sizes must agree before it starts.
  ASSERT_EQ(size_t(r.bitmap->width()) * r.bitmap->height() * 4, ref.size());
  int worst = 0;
  for (size_t i = 0; i < ref.size(); i += 4) {
    uint32_t a = ref[i + 3];
    for (int c = 0; c < 4; ++c) {
      // The reference holds straight alpha, so its colours are multiplied here first: 200 at alpha
      // 128 becomes 200 * 128 / 255 = 100. Alpha itself is compared as it stands.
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
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, so "rgba.png" runs as "rgba_png".
                           return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
                         });

// A cut file may still give a partial picture, so a reason is demanded only where there is no
// bitmap. In the PNG, 10 bytes stop inside the first chunk's length, and 30 stop one byte into the
// CRC of IHDR (8 + 4 + 4 + 13 = 29).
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

// The length comes first, high byte first, and counts the body alone, not the type or the CRC: a
// body of 13 bytes gives 00 00 00 0d. The type must have four characters, since exactly four are
// copied.
void put_chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(body.size() >> s));
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  png.insert(png.end(), 4, 0);  // the CRC, which the decoder does not check
}

// An opaque RGB picture of `height` rows whose image data holds only its
// first row (white), cut `cut` bytes short.
std::vector<uint8_t> rgb_png_with_one_row(uint32_t width, uint32_t height, size_t cut) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(uint8_t(v >> s));
  // Eight bits a sample, colour type 2 (RGB without alpha), then the standard compression and
  // filter methods and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(png, "IHDR", header);
  std::vector<uint8_t> row = {0};  // filter: none
  for (uint32_t x = 0; x < width; ++x) row.insert(row.end(), {255, 255, 255});
  // The cut is made before compression, so the zlib stream stays whole and only the picture data
  // in it runs short. With width 4 and cut 2 the row shrinks from 1 + 4 * 3 = 13 bytes to 11,
  // which leaves the last pixel its red alone.
  row.resize(row.size() - cut);
  std::vector<uint8_t> packed(compressBound(uLong(row.size())));
  uLongf packed_size = uLongf(packed.size());
  compress(packed.data(), &packed_size, row.data(), uLong(row.size()));
  // The buffer was sized for the worst case; compress() has put the true length in packed_size,
  // and the chunk must carry no more than that.
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

TEST(Pictures, PngCutShortKeepsTheRowsBegunAndLeavesTheOthersTransparent) {
  struct Case {
    const char* what;
    uint32_t width, height;
    size_t cut;
  };
  const Case cases[] = {
      {"one whole row of four", 4, 4, 0},
      {"a row cut inside its last pixel", 4, 4, 2},
      // The size the header declares costs nothing where no data came.
      {"a large picture with one row", 2560, 3401, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> png = rgb_png_with_one_row(c.width, c.height, c.cut);
    media::PictureResult r = media::decode_png({png.data(), png.size()});
    ASSERT_TRUE(r.bitmap) << c.what << ": " << r.error;
    const uint8_t* first = r.bitmap->row(0);
    EXPECT_EQ(first[0], 255) << c.what;
    EXPECT_EQ(first[3], 255) << c.what;
    // The bitmap has four bytes a pixel though the file has three, so with width 4 the last pixel
    // starts at byte 12. Its blue is among the bytes cut off, while its alpha must stay 255
    // because the row was begun.
    const uint8_t* last_of_first = first + 4 * (c.width - 1);
    EXPECT_EQ(last_of_first[2], c.cut ? 0 : 255) << c.what;  // the bytes of a cut pixel that never came are zeros
    EXPECT_EQ(last_of_first[3], 255) << c.what;
    const uint8_t* second = r.bitmap->row(1);
    EXPECT_EQ(second[3], 0) << c.what << ": a row never begun is transparent";
  }
}

TEST(Pictures, PngInsideAJpegTag) {
  std::vector<uint8_t> png = fixture("palette.png");
  SwfWriter w(8, 40, 30, 12);
  BitWriter b;
  // The tag's body starts with the character ID, the same 3 that find() is given below; the PNG
  // follows unchanged.
  b.u16(3);
  b.bytes(png);
  w.tag(21, b.take());  // DefineBitsJPEG2 holding a PNG
  w.show_frame();
  auto file = w.finish();
  auto movie = swf::load_movie({file.data(), file.size()});
  ASSERT_TRUE(movie.ok());
  // The cast is unchecked and relies on ID 3 being the bitmap defined above; a null result is
  // caught on the next line before it is used.
  auto* def = static_cast<const swf::BitmapDef*>(movie.value()->find(3));
  ASSERT_TRUE(def && def->bitmap) << (def ? def->decode_error : "missing");
  EXPECT_EQ(def->bitmap->width(), 40);
}

}  // namespace
}  // namespace brelvin::test
