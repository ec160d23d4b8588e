// The video decoders against ffmpeg's decoding of the same files (made by
// ffmpeg's encoders when first needed), frame by frame, and their behaviour
// on damaged files: an error, no crash, the good frames kept.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "sound_fixtures.h"
#include "video_reference.h"
#include "media/flv.h"
#include "media/video_decoder.h"

namespace brelvin::test {
namespace {

struct Decoded {
  std::vector<std::vector<uint8_t>> frames;  // tight planes: yuv420p, or rgb24
  int width = 0, height = 0;
  std::string demux_error;
  int damaged = 0;
};

std::vector<uint8_t> tight_planes(const media::Picture& p) {
  std::vector<uint8_t> out;
  auto add = [&](const media::Plane& plane, int bytes_per_pixel) {
    for (int y = 0; y < plane.height; ++y) {
      const uint8_t* row = plane.data + y * plane.stride;
      out.insert(out.end(), row, row + plane.width * bytes_per_pixel);
    }
  };
  if (p.is_rgb) {
    add(p.rgb, 3);
  } else {
    add(p.y, 1);
    add(p.u, 1);
    add(p.v, 1);
  }
  return out;
}

Decoded decode_flv(const std::vector<uint8_t>& bytes) {
  Decoded d;
  flv::File file = flv::demux({bytes.data(), bytes.size()});
  d.demux_error = file.error;
  std::unique_ptr<media::VideoDecoder> decoder;
  for (const flv::Tag& tag : file.tags) {
    flv::VideoPacket packet;
    if (tag.kind != flv::TagKind::video || !flv::parse_video(tag, packet)) continue;
    if (!decoder) decoder = media::create_video_decoder(packet.codec);
    if (!decoder) break;
    if (!decoder->decode(packet.payload)) {
      ++d.damaged;
      continue;
    }
    media::Picture p = decoder->picture();
    d.width = p.width;
    d.height = p.height;
    d.frames.push_back(tight_planes(p));
  }
  return d;
}

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += double(a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

struct H263Case {
  const char* name;
  const char* options;  // ffmpeg input and encoder options
};

// Fixed sizes (size codes 2..6), 8-bit custom sizes with partial macroblocks,
// a 16-bit custom size; quantisers from finest to coarsest and a bit rate.
const H263Case kH263Cases[] = {
    {"h263-cif-q2", "-f lavfi -i testsrc2=size=352x288:rate=10 -t 1 -c:v flv1 -q:v 2"},
    {"h263-qcif-q31", "-f lavfi -i testsrc2=size=176x144:rate=10 -t 1 -c:v flv1 -q:v 31"},
    {"h263-98x66-rate", "-f lavfi -i testsrc2=size=98x66:rate=10 -t 2 -c:v flv1 -b:v 150k -g 8"},
    {"h263-400x226-q6", "-f lavfi -i mandelbrot=size=400x226:rate=10 -t 1 -c:v flv1 -q:v 6"},
};

class H263Decode : public testing::TestWithParam<H263Case> {};

TEST_P(H263Decode, MatchesFfmpegFrameByFrame) {
  std::string file = ffmpeg_fixture(std::string(GetParam().name) + ".flv", GetParam().options);
  ASSERT_FALSE(file.empty()) << "ffmpeg could not make " << GetParam().name;
  Decoded ours = decode_flv(read_all(file));
  EXPECT_EQ(ours.demux_error, "");
  EXPECT_EQ(ours.damaged, 0);
  std::vector<uint8_t> reference = ffmpeg_decode(file, "yuv420p");
  ASSERT_FALSE(ours.frames.empty());
  size_t frame_size = ours.frames[0].size();
  ASSERT_EQ(ours.frames.size() * frame_size, reference.size());
  double worst = 99;
  for (size_t f = 0; f < ours.frames.size(); ++f) {
    double p = psnr(ours.frames[f].data(), reference.data() + f * frame_size, frame_size);
    worst = std::min(worst, p);
    EXPECT_GE(p, 40) << "frame " << f;
  }
  std::printf("[ %-16s ] %zu frames, worst PSNR %.1f dB\n", GetParam().name, ours.frames.size(), worst);
}

std::string test_name(const char* name) {
  std::string n = name;
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, H263Decode, testing::ValuesIn(kH263Cases),
                         [](const auto& info) { return test_name(info.param.name); });

// 64-pixel blocks over 100 x 70: partial blocks at the right and top edges.
TEST(ScreenVideoDecode, IsBitExact) {
  std::string file = ffmpeg_fixture("screen-100x70.flv", "-f lavfi -i testsrc=size=100x70:rate=10 -t 1 -c:v flashsv");
  ASSERT_FALSE(file.empty());
  Decoded ours = decode_flv(read_all(file));
  EXPECT_EQ(ours.demux_error, "");
  EXPECT_EQ(ours.damaged, 0);
  std::vector<uint8_t> reference = ffmpeg_decode(file, "rgb24");
  ASSERT_EQ(ours.frames.size(), 10u);
  size_t frame_size = 100 * 70 * 3;
  ASSERT_EQ(reference.size(), ours.frames.size() * frame_size);
  for (size_t f = 0; f < ours.frames.size(); ++f) {
    EXPECT_TRUE(std::equal(ours.frames[f].begin(), ours.frames[f].end(), reference.begin() + long(f * frame_size)))
        << "frame " << f;
  }
}

std::vector<uint8_t> damage_fixture() {
  std::string file = ffmpeg_fixture("h263-98x66-rate.flv", kH263Cases[2].options);
  EXPECT_FALSE(file.empty());
  return read_all(file);
}

// Offsets of the video tags' headers and ends, in file order.
std::vector<std::pair<size_t, size_t>> video_tags(const std::vector<uint8_t>& bytes) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const flv::Tag& tag : flv::demux({bytes.data(), bytes.size()}).tags) {
    if (tag.kind == flv::TagKind::video) out.emplace_back(tag.offset, size_t(tag.body.data - bytes.data()) + tag.body.size);
  }
  return out;
}

void expect_prefix_of(const Decoded& damaged, const Decoded& clean, size_t at_least) {
  EXPECT_GE(damaged.frames.size(), at_least);
  for (size_t f = 0; f < std::min(at_least, damaged.frames.size()); ++f) EXPECT_EQ(damaged.frames[f], clean.frames[f]) << "frame " << f;
}

TEST(DamagedFlv, CutShortKeepsTheFramesBeforeTheCut) {
  std::vector<uint8_t> bytes = damage_fixture();
  Decoded clean = decode_flv(bytes);
  auto tags = video_tags(bytes);
  ASSERT_EQ(tags.size(), clean.frames.size());
  for (size_t cut : {size_t(5), size_t(30), tags[3].first + 20, tags[tags.size() / 2].second - 1, bytes.size() - 5}) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    Decoded d = decode_flv(part);
    size_t whole = 0;
    while (whole < tags.size() && tags[whole].second <= cut) ++whole;
    EXPECT_NE(d.demux_error, "") << "cut at " << cut;
    EXPECT_EQ(d.frames.size(), whole) << "cut at " << cut;
    expect_prefix_of(d, clean, whole);
  }
}

TEST(DamagedFlv, FlippedBitsGiveErrorsNotCrashes) {
  std::vector<uint8_t> bytes = damage_fixture();
  Decoded clean = decode_flv(bytes);
  auto tags = video_tags(bytes);
  // Every 1000th byte after the first three frames, so some are known good.
  size_t first = tags[2].second;
  for (size_t i = first; i < bytes.size(); i += 1000) bytes[i] ^= uint8_t(1 << (i / 1000 % 8));
  Decoded d = decode_flv(bytes);
  EXPECT_TRUE(d.damaged > 0 || !d.demux_error.empty());
  expect_prefix_of(d, clean, 3);
}

TEST(DamagedFlv, TagSizeBeyondTheFileStopsThere) {
  std::vector<uint8_t> bytes = damage_fixture();
  Decoded clean = decode_flv(bytes);
  auto tags = video_tags(bytes);
  size_t victim = tags.size() - 3;
  size_t header = tags[victim].first;
  bytes[header + 1] = 0x7f;  // body size 0x7fxxxx: far past the end
  Decoded d = decode_flv(bytes);
  EXPECT_NE(d.demux_error.find(std::to_string(header)), std::string::npos) << d.demux_error;
  EXPECT_EQ(d.frames.size(), victim);
  expect_prefix_of(d, clean, victim);
}

// The tool's Y4M against ffmpeg's, for a movie's embedded video and for
// screen video converted from RGB.
TEST(MediaDecodeTool, WritesWhatFfmpegWrites) {
  struct Case {
    const char* name;
    const char* options;
    double min_psnr;  // screen video passes through two different RGB to YUV conversions
  };
  const Case cases[] = {
      {"h263-embedded.swf", "-f lavfi -i testsrc2=size=160x120:rate=10 -t 1 -c:v flv1 -g 4 -q:v 3 -f swf", 40},
      {"screen-100x70.flv", "-f lavfi -i testsrc=size=100x70:rate=10 -t 1 -c:v flashsv", 30},
  };
  for (const Case& c : cases) {
    std::string file = ffmpeg_fixture(c.name, c.options);
    ASSERT_FALSE(file.empty());
    std::string ours = file + ".ours.y4m", theirs = file + ".ffmpeg.y4m";
    int status = std::system(("'" + std::string(BRELVIN_MEDIA_DECODE) + "' '" + file + "' --video '" + ours + "' 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    ASSERT_EQ(std::system((std::string(BRELVIN_FFMPEG) + " -nostdin -v error -y -i '" + file +
                           "' -pix_fmt yuv420p -f yuv4mpegpipe '" + theirs + "'").c_str()), 0);
    std::vector<uint8_t> a = read_all(ours), b = read_all(theirs);
    // Headers differ in their optional fields; frames are "FRAME\n" + planes.
    auto frames = [](const std::vector<uint8_t>& y4m) {
      std::vector<size_t> starts;
      for (size_t i = 0; i + 6 <= y4m.size(); ++i)
        if (std::equal(y4m.begin() + long(i), y4m.begin() + long(i) + 6, "FRAME\n")) starts.push_back(i + 6);
      return starts;
    };
    std::vector<size_t> fa = frames(a), fb = frames(b);
    ASSERT_EQ(fa.size(), fb.size()) << c.name;
    ASSERT_GE(fa.size(), 2u);
    size_t luma = fa[1] - fa[0] - 6;  // a whole frame; the luma plane is 2/3 of it
    luma = luma * 2 / 3;
    for (size_t f = 0; f < fa.size(); ++f)
      EXPECT_GE(psnr(a.data() + fa[f], b.data() + fb[f], luma), c.min_psnr) << c.name << " frame " << f;
  }
}

// A picture of flat 8x8 blocks a few levels apart: deblocking (forced, or
// asked for by the stream under the default setting) softens the steps at
// block edges and leaves block interiors and large real edges alone.
TEST(PictureToRgba, DeblockingSmoothsBlockEdgesOnly) {
  constexpr int kSize = 32;
  std::vector<uint8_t> y(kSize * kSize), uv(16 * 16, 128);
  for (int r = 0; r < kSize; ++r)
    for (int c = 0; c < kSize; ++c) y[size_t(r * kSize + c)] = uint8_t(c < 24 ? 100 + 4 * (c / 8) : 220);
  media::Picture p;
  p.width = p.height = kSize;
  p.y = {y.data(), kSize, kSize, kSize};
  p.u = p.v = {uv.data(), 16, 16, 16};
  auto grey = [](const std::vector<uint8_t>& rgba, int x) { return int(rgba[size_t(4 * (5 * kSize + x))]); };
  struct Case {
    int setting;
    bool stream_asks;
    bool smoothed;
  };
  for (Case c : {Case{1, true, false}, Case{0, false, false}, Case{0, true, true}, Case{2, false, true}}) {
    media::ConvertOptions options;
    options.deblocking = c.setting;
    options.stream_deblocking = c.stream_asks;
    std::vector<uint8_t> rgba;
    media::picture_to_rgba(p, options, rgba);
    int step = grey(rgba, 8) - grey(rgba, 7);
    if (c.smoothed) {
      EXPECT_LT(step, grey(rgba, 12) - grey(rgba, 3)) << "setting " << c.setting;
      EXPECT_GT(grey(rgba, 7), grey(rgba, 3)) << "setting " << c.setting;
    } else {
      EXPECT_EQ(grey(rgba, 7), grey(rgba, 3)) << "setting " << c.setting;
    }
    EXPECT_EQ(grey(rgba, 3), grey(rgba, 2)) << "interior, setting " << c.setting;
    // The step to 220 at column 24 is a real edge.
    EXPECT_EQ(grey(rgba, 23), grey(rgba, 20)) << "real edge, setting " << c.setting;
  }
}

}  // namespace
}  // namespace brelvin::test
