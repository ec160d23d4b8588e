// FLV playback as a NetStream drives it: bytes arriving in pieces, the
// clock (the sound's when there is sound), pictures by their timestamps,
// seeking to key frames by the metadata's index or by the tags, pausing,
// and the events in their order.
#include <gtest/gtest.h>

#include "media/flv_playback.h"
#include "sound_fixtures.h"

namespace brelvin::test {
namespace {

using Kind = media::PlaybackEvent::Kind;

std::vector<uint8_t> fixture(const char* name, const char* options) {
  std::string path = ffmpeg_fixture(name, options);
  EXPECT_FALSE(path.empty());
  return read_all(path);
}

// 10 fps for 2 s, key frames every 0.8 s, no key-frame index.
std::vector<uint8_t> plain_video() {
  return fixture("h263-98x66-rate.flv", "-f lavfi -i testsrc2=size=98x66:rate=10 -t 2 -c:v flv1 -b:v 150k -g 8");
}

// 15 fps for 3 s, key frames every second, indexed; ADPCM sound.
std::vector<uint8_t> indexed_with_sound() {
  return fixture("h263-adpcm-indexed.flv",
                 "-f lavfi -i testsrc2=size=160x120:rate=15 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
                 "-c:v flv1 -g 15 -c:a adpcm_swf -ar 22050 -flvflags add_keyframe_index");
}

std::vector<Kind> kinds(const std::vector<media::PlaybackEvent>& events) {
  std::vector<Kind> out;
  for (const auto& e : events) out.push_back(e.kind);
  return out;
}

TEST(FlvPlayback, PlaysPiecesByTheWallClockToTheEnd) {
  std::vector<uint8_t> bytes = plain_video();
  media::FlvPlayback playback(nullptr);
  std::vector<Kind> seen;
  size_t given = 0;
  int frames = 0;
  std::vector<uint8_t> previous;
  for (int step = 0; step < 40; ++step) {
    // About a quarter of the file per step: playback waits for the rest.
    size_t piece = std::min(bytes.size() - given, bytes.size() / 4 + 1);
    if (piece) playback.append({bytes.data() + given, piece});
    given += piece;
    if (given == bytes.size()) playback.finish();
    playback.update(100);
    for (Kind k : kinds(playback.take_events())) seen.push_back(k);
    if (playback.take_new_frame()) {
      EXPECT_NE(playback.rgba(), previous) << "step " << step;
      previous = playback.rgba();
      ++frames;
    }
  }
  EXPECT_EQ(playback.error(), "");
  EXPECT_EQ(playback.width(), 98);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), Kind::metadata);
  EXPECT_EQ(seen[1], Kind::buffer_full);
  EXPECT_EQ(seen[2], Kind::play_start);
  EXPECT_EQ(seen.back(), Kind::play_stop);
  EXPECT_GE(frames, 18);  // 20 frames, one per 100 ms step
  EXPECT_NEAR(playback.time(), 2.0, 0.25);
}

TEST(FlvPlayback, SeeksToTheKeyFrameAtOrBefore) {
  struct Case {
    bool indexed;
    double to, key;  // seconds
  };
  // Key frames by the tags (the plain file) and by the metadata's index.
  for (Case c : {Case{false, 1.0, 0.8}, Case{false, 0.5, 0.0}, Case{false, 1.7, 1.6}, Case{true, 2.5, 2.0},
                 Case{true, 0.9, 0.0}}) {
    std::vector<uint8_t> bytes = c.indexed ? indexed_with_sound() : plain_video();
    media::FlvPlayback playback(nullptr);
    playback.append({bytes.data(), bytes.size()});
    playback.finish();
    if (c.indexed) {
      EXPECT_FALSE(playback.metadata().keyframe_positions.empty());
    }
    EXPECT_NEAR(playback.seek(c.to), c.key, 0.06) << "seek to " << c.to;
    EXPECT_EQ(kinds(playback.take_events()).back(), Kind::seek_notify);
    playback.update(0);
    EXPECT_TRUE(playback.take_new_frame()) << "seek to " << c.to;
    EXPECT_NEAR(playback.time(), c.key, 0.06);
  }
}

TEST(FlvPlayback, TheSoundIsTheClockAndPauseStopsBoth) {
  std::vector<uint8_t> bytes = indexed_with_sound();
  media::Mixer mixer;
  media::FlvPlayback playback(&mixer);
  playback.append({bytes.data(), bytes.size()});
  playback.finish();
  playback.update(0);
  ASSERT_EQ(playback.error(), "");
  EXPECT_EQ(mixer.voice_count(), 1u);
  // Wall-clock time alone does not move a clock that follows the sound.
  playback.update(500);
  EXPECT_NEAR(playback.time(), 0, 0.001);
  std::vector<int16_t> out(2 * 4410);
  mixer.mix(out.data(), 4410);  // 100 ms played
  playback.update(0);
  EXPECT_NEAR(playback.time(), 0.1, 0.001);
  playback.pause();
  EXPECT_EQ(mixer.voice_count(), 0u);  // silent while paused
  mixer.mix(out.data(), 4410);
  playback.update(100);
  EXPECT_NEAR(playback.time(), 0.1, 0.001);
  playback.resume();
  playback.update(0);
  mixer.mix(out.data(), 4410);
  playback.update(0);
  EXPECT_NEAR(playback.time(), 0.2, 0.01);
}

}  // namespace
}  // namespace brelvin::test
