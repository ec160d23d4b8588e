// H.264 and AAC, which the core hands to its embedder's decoders: the
// configurations read from the FLV, the work a playback queues (open with
// the stream's configuration, packets by presentation time, flush at the end,
// close on a seek), pictures and sound taken back by their time, and the
// warnings where no decoder is at hand.
#include <gtest/gtest.h>

#include "media/flv_playback.h"
#include "media/mpeg4_config.h"
#include "sound_fixtures.h"

namespace brelvin::test {
namespace {

using Kind = media::PlaybackEvent::Kind;
using Op = media::PlatformWork::Op;

// 2 s at 10 fps, a key frame every 0.5 s, no B-frames reordering aside;
// AAC mono at 44.1 kHz.
std::vector<uint8_t> avc_aac_flv() {
  std::string path = ffmpeg_fixture(
      "avc-aac.flv",
      "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 "
      "-c:v libx264 -profile:v baseline -level 3.0 -g 5 -c:a aac -b:a 64k -flvflags add_keyframe_index");
  EXPECT_FALSE(path.empty());
  return read_all(path);
}

TEST(Mpeg4Config, CodecStringsRatesAndChannels) {
  struct Case {
    std::vector<uint8_t> config;
    const char* codec;  // nullptr: refused
    uint32_t rate;
    uint8_t channels;
  };
  const Case cases[] = {
      {{0x12, 0x10}, "mp4a.40.2", 44100, 2},              // LC, 44.1 kHz, stereo
      {{0x11, 0x90}, "mp4a.40.2", 48000, 2},              // LC, 48 kHz
      {{0x2b, 0x88}, "mp4a.40.5", 22050, 1},              // HE, 22.05 kHz, mono
      {{0xf8, 0x48, 0x40}, "mp4a.40.34", 44100, 2},       // escaped object type 32 + 2
      {{0x17, 0x80, 0x56, 0x22, 0x10}, "mp4a.40.2", 44100, 2},  // explicit 24-bit rate
      {{0x16, 0x90}, nullptr, 0, 0},                      // rate index 13 is reserved
      {{0x00, 0x00}, nullptr, 0, 0},                      // object type 0
      {{0x12}, nullptr, 0, 0},                            // cut short
  };
  for (const Case& c : cases) {
    Result<media::AacConfig> config = media::read_aac_config({c.config.data(), c.config.size()});
    SCOPED_TRACE(c.codec ? c.codec : "refused");
    ASSERT_EQ(config.ok(), c.codec != nullptr);
    if (!c.codec) continue;
    EXPECT_EQ(config->codec, c.codec);
    EXPECT_EQ(config->rate, c.rate);
    EXPECT_EQ(config->channels, c.channels);
  }
  const uint8_t record[] = {1, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00};
  EXPECT_EQ(media::avc_codec_string({record, sizeof record}).value(), "avc1.64001f");
  const uint8_t version0[] = {0, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00};
  EXPECT_FALSE(media::avc_codec_string({version0, sizeof version0}).ok());
  EXPECT_FALSE(media::avc_codec_string({record, 4}).ok());
}

// Plays the whole file at 100 ms per update, the test acting as the
// embedder through answer(); returns the events.
template <typename Answer>
std::vector<media::PlaybackEvent> play(media::FlvPlayback& playback, const std::vector<uint8_t>& bytes,
                                       Answer answer, int updates = 40) {
  playback.append({bytes.data(), bytes.size()});
  playback.finish();
  std::vector<media::PlaybackEvent> events;
  for (int i = 0; i < updates; ++i) {
    playback.update(100);
    answer();
    for (auto& e : playback.take_events()) events.push_back(std::move(e));
  }
  return events;
}

size_t count(const std::vector<media::PlaybackEvent>& events, Kind kind) {
  size_t n = 0;
  for (const auto& e : events) n += e.kind == kind;
  return n;
}

TEST(PlatformDecoding, WithoutDecodersBothTracksWarnOnceAndTheStreamStillEnds) {
  std::vector<uint8_t> bytes = avc_aac_flv();
  media::Mixer mixer;
  // The native tools offer no decoders; a page without WebCodecs says why.
  for (const char* why : {"", "this browser has no WebCodecs decoder"}) {
    media::PlatformDecoders platform;
    platform.set_unavailable_reason(why);
    media::FlvPlayback playback(&mixer, &platform);
    std::vector<media::PlaybackEvent> events = play(playback, bytes, [] {});
    std::vector<std::string> video, sound;
    for (const auto& e : events) {
      if (e.kind == Kind::video_unsupported) video.push_back(e.name);
      if (e.kind == Kind::sound_unsupported) sound.push_back(e.name);
    }
    std::string tail = *why ? std::string(": ") + why : "";
    EXPECT_EQ(video, std::vector<std::string>{*why ? "H.264 video" + tail : "not supported yet: H.264 video"});
    EXPECT_EQ(sound, std::vector<std::string>{*why ? "AAC sound" + tail : "not supported yet: AAC sound"});
    EXPECT_EQ(count(events, Kind::play_stop), 1u);
    EXPECT_TRUE(platform.take_work().empty());
  }
}

TEST(PlatformDecoding, PicturesAndSoundComeBackAndShowByTheirTime) {
  std::vector<uint8_t> bytes = avc_aac_flv();
  media::Mixer mixer;
  media::PlatformDecoders platform;
  platform.set_available(true, true);
  media::FlvPlayback playback(&mixer, &platform);
  uint32_t video = 0, sound = 0;
  std::vector<int64_t> packet_times;
  int flushes = 0;
  bool first_key = false;
  std::vector<int16_t> out(2 * 4410);
  auto answer = [&] {
    for (media::PlatformWork& w : platform.take_work()) {
      if (w.op == Op::open) {
        (w.kind == media::PlatformKind::video ? video : sound) = w.id;
        if (w.kind == media::PlatformKind::video) {
          EXPECT_EQ(w.codec, "avc1.42c01e");
          EXPECT_EQ(w.bytes.size() > 7 && w.bytes[0], 1);  // the AVCDecoderConfigurationRecord
        } else {
          EXPECT_EQ(w.codec, "mp4a.40.2");
          EXPECT_EQ(w.rate, 44100u);
          EXPECT_EQ(w.channels, 1);
        }
      } else if (w.op == Op::decode && w.id == video) {
        if (packet_times.empty()) first_key = w.key;
        packet_times.push_back(w.time_us);
        // A picture whose first byte tells its time in tenths of a second.
        std::vector<uint8_t> rgba(2 * 2 * 4, uint8_t(w.time_us / 100000));
        platform.frame(video, w.time_us, 2, 2, {rgba.data(), rgba.size()});
      } else if (w.op == Op::decode && w.id == sound) {
        std::vector<int16_t> samples(1024, 1000);
        platform.sound(sound, w.time_us, 44100, 1, samples.data(), samples.size());
      } else if (w.op == Op::flush) {
        ++flushes;
        platform.drained(w.id);
      }
    }
    mixer.mix(out.data(), 4410);  // 100 ms heard per update
  };
  playback.append({bytes.data(), bytes.size()});
  playback.finish();
  std::vector<media::PlaybackEvent> events;
  for (int i = 0; i < 40; ++i) {
    playback.update(100);
    if (playback.take_new_frame()) {
      // The newest picture due: never one from the clock's future, and
      // (sent ahead) not one from before the last update while more follow.
      ASSERT_EQ(playback.width(), 2);
      int shown_ms = playback.rgba()[0] * 100, clock_ms = int(playback.time() * 1000);
      EXPECT_LE(shown_ms, clock_ms + 1) << "update " << i;
      if (clock_ms < 1900) {
        EXPECT_GE(shown_ms + 130, clock_ms) << "update " << i;
      }
    }
    answer();
    for (auto& e : playback.take_events()) events.push_back(std::move(e));
  }
  EXPECT_NE(video, 0u);
  EXPECT_NE(sound, 0u);
  EXPECT_TRUE(first_key);
  EXPECT_EQ(packet_times.size(), 20u);  // every picture, none skipped though late
  EXPECT_EQ(flushes, 2);                // video and sound, once each at the end
  EXPECT_EQ(count(events, Kind::video_unsupported) + count(events, Kind::sound_unsupported), 0u);
  EXPECT_EQ(count(events, Kind::play_stop), 1u);
  EXPECT_EQ(playback.error(), "");
}

TEST(PlatformDecoding, ASeekClosesTheDecodersAndAFailureEndsTheTrack) {
  std::vector<uint8_t> bytes = avc_aac_flv();
  media::PlatformDecoders platform;
  platform.set_available(true, false);
  media::FlvPlayback playback(nullptr, &platform);
  playback.append({bytes.data(), bytes.size()});
  playback.finish();
  playback.update(0);
  playback.update(300);
  std::vector<media::PlatformWork> work = platform.take_work();
  ASSERT_FALSE(work.empty());
  uint32_t first = work.front().id;
  EXPECT_EQ(work.front().op, Op::open);

  // To 1.2 s: the key frame at 1.0 s opens a new decoder with the same configuration.
  playback.seek(1.2);
  playback.update(0);
  work = platform.take_work();
  ASSERT_GE(work.size(), 3u);
  EXPECT_EQ(work[0].op, Op::close);
  EXPECT_EQ(work[0].id, first);
  EXPECT_EQ(work[1].op, Op::open);
  EXPECT_EQ(work[2].op, Op::decode);
  EXPECT_TRUE(work[2].key);
  EXPECT_NEAR(double(work[2].time_us), 1000000, 50000);  // the sound's priming delays the pictures a little
  uint32_t second = work[1].id;
  // An answer for the closed decoder is dropped.
  std::vector<uint8_t> rgba(16, 7);
  platform.frame(first, 0, 2, 2, {rgba.data(), rgba.size()});
  EXPECT_TRUE(platform.take(first).frames.empty());

  platform.failed(second, "NotSupportedError: no H.264 here");
  playback.update(100);
  std::vector<media::PlaybackEvent> events = playback.take_events();
  ASSERT_EQ(count(events, Kind::video_unsupported), 1u);
  for (const auto& e : events) {
    if (e.kind == Kind::video_unsupported) {
      EXPECT_EQ(e.name, "H.264 video: NotSupportedError: no H.264 here");
    }
  }
  work = platform.take_work();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(work[0].op, Op::close);
  for (int i = 0; i < 20; ++i) playback.update(100);
  EXPECT_TRUE(platform.take_work().empty());  // nothing more for a failed track
  EXPECT_EQ(count(playback.take_events(), Kind::play_stop), 1u);
}

}  // namespace
}  // namespace brelvin::test
