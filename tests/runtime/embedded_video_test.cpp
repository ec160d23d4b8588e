// Video embedded in movies (DefineVideoStream and VideoFrame, as ffmpeg's
// SWF muxer writes them): the placed video follows its timeline and draws
// what ffmpeg decodes, and jumps decode from the key frame before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "display/video_object.h"
#include "player/player.h"
#include "sound_fixtures.h"
#include "swf/movie.h"
#include "video_reference.h"

namespace brelvin::test {
namespace {

constexpr int kWidth = 160, kHeight = 120, kFrames = 10;

std::vector<uint8_t> embedded_movie(std::string& path) {
  path = ffmpeg_fixture("h263-embedded.swf",
                        "-f lavfi -i testsrc2=size=160x120:rate=10 -t 1 -c:v flv1 -g 4 -q:v 3 -f swf");
  EXPECT_FALSE(path.empty());
  return read_all(path);
}

TEST(EmbeddedVideo, FollowsTheTimelineAndMatchesFfmpeg) {
  std::string path;
  std::vector<uint8_t> swf = embedded_movie(path);
  std::vector<uint8_t> reference = ffmpeg_decode(path, "rgb24");
  ASSERT_EQ(reference.size(), size_t(kWidth * kHeight * 3 * kFrames));
  auto player = Player::create({swf.data(), swf.size()}, {});
  ASSERT_TRUE(player.ok()) << player.error();
  Player& p = *player.value();
  p.set_viewport(kWidth, kHeight);
  std::vector<uint8_t> previous;
  for (int f = 0; f < kFrames; ++f) {
    p.run_frame();
    p.render();
    auto* video = p.stage().root().child_at_depth(1);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->kind(), display::ObjectKind::Video);
    EXPECT_EQ(static_cast<display::VideoObject*>(video)->shown_frame(), f);
    std::vector<uint8_t> pixels(p.pixels(), p.pixels() + kWidth * kHeight * 4);
    double sum = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
      for (int c = 0; c < 3; ++c) sum += std::abs(pixels[size_t(i * 4 + c)] - reference[size_t((f * kWidth * kHeight + i) * 3 + c)]);
    // Colour conversions round differently: about one level on average.
    EXPECT_LT(sum / (kWidth * kHeight * 3), 2.0) << "frame " << f;
    EXPECT_NE(pixels, previous) << "frame " << f << " did not change";
    previous = pixels;
  }
  EXPECT_TRUE(p.take_errors().empty());
}

TEST(EmbeddedVideo, JumpsDecodeFromTheKeyFrameBefore) {
  std::string path;
  std::vector<uint8_t> swf = embedded_movie(path);
  auto movie = swf::load_movie({swf.data(), swf.size()});
  ASSERT_TRUE(movie.ok()) << movie.error();
  const swf::Definition* def = nullptr;
  for (const auto& [id, d] : movie.value()->dictionary)
    if (d->kind == swf::DefKind::Video) def = d.get();
  ASSERT_NE(def, nullptr);
  const auto& stream = *static_cast<const swf::VideoStreamDef*>(def);
  ASSERT_EQ(stream.frames.size(), size_t(kFrames));
  // Each frame as decoded in order.
  std::vector<std::vector<uint8_t>> in_order;
  display::VideoObject sequential(stream);
  for (int f = 0; f < kFrames; ++f) {
    sequential.show_frame(f);
    ASSERT_NE(sequential.bitmap(), nullptr);
    in_order.emplace_back(sequential.bitmap()->data(), sequential.bitmap()->data() + kWidth * kHeight * 4);
  }
  display::VideoObject jumping(stream);
  for (int f : {7, 2, 3, 9, 5, 6, 0}) {
    jumping.show_frame(f);
    ASSERT_NE(jumping.bitmap(), nullptr);
    std::vector<uint8_t> got(jumping.bitmap()->data(), jumping.bitmap()->data() + kWidth * kHeight * 4);
    EXPECT_EQ(got, in_order[size_t(f)]) << "frame " << f;
  }
}

// The corpus movie's stream is VP6, which has no decoder here yet: the
// movie plays on and says so once.
TEST(EmbeddedVideo, AStreamWithoutADecoderWarnsOnce) {
  std::vector<uint8_t> swf = read_all(std::string(BRELVIN_CORPUS_DIR) + "/video_video.swf");
  auto player = Player::create({swf.data(), swf.size()}, {});
  ASSERT_TRUE(player.ok()) << player.error();
  for (int f = 0; f < 4; ++f) player.value()->run_frame();
  std::vector<std::string> errors = player.value()->take_errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "not supported yet: video codec 4"), 1) << errors.size();
}

}  // namespace
}  // namespace brelvin::test
