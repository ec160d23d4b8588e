// Timeline sounds: event sounds started by frames (loops, points, sync
// stop, no-multiple, envelopes), stream sound kept with its frames, and the
// mix as swf-run writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "player/player.h"
#include "sound_fixtures.h"
#include "swf_writer.h"

namespace brelvin {
namespace {

constexpr int kFps = 12;
constexpr size_t kFrameSamples = 44100 / kFps;  // 3675

// 16-bit mono samples of one value, as PCM bytes.
std::vector<uint8_t> level_pcm(int16_t value, size_t frames) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < frames; ++i) b.push_back(uint8_t(value)), b.push_back(uint8_t(uint16_t(value) >> 8));
  return b;
}

// Runs frames as swf-run does: each frame, then its share of the mix.
std::vector<int16_t> run_with_sound(const std::vector<uint8_t>& swf, int frames) {
  auto player = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(player.ok()) << player.error();
  if (!player.ok()) return {};
  std::vector<int16_t> mix(size_t(frames) * kFrameSamples * 2);
  for (int i = 0; i < frames; ++i) {
    player.value()->run_frame();
    player.value()->mix_audio(mix.data() + size_t(i) * kFrameSamples * 2, kFrameSamples);
  }
  return mix;
}

size_t sounding(const std::vector<int16_t>& mix) {
  size_t last = 0;
  for (size_t i = 0; i < mix.size(); ++i)
    if (mix[i]) last = i / 2 + 1;
  return last;
}

int16_t peak(const std::vector<int16_t>& mix) {
  int16_t p = 0;
  for (int16_t s : mix) p = std::max<int16_t>(p, s);
  return p;
}

// A 5000-sample sound of level 8000 started in frame 1 (and frame 2 when
// again is set); a sync-stop StartSound in frame stop_frame, if any.
std::vector<uint8_t> event_movie(const test::SoundStart& info, bool again = false, int stop_frame = 0) {
  test::SwfWriter w(8, 100, 100, kFps);
  w.define_sound(1, 3, 3, true, false, 5000, level_pcm(8000, 5000));
  for (int frame = 1; frame <= 6; ++frame) {
    if (frame == 1 || (again && frame == 2)) w.start_sound(1, info);
    if (frame == stop_frame) {
      test::SoundStart stop;
      stop.sync_stop = true;
      w.start_sound(1, stop);
    }
    w.show_frame();
  }
  return w.finish();
}

TEST(SoundTimeline, EventSoundsPlayAsTheirStartSoundSays) {
  test::SoundStart plain, twice, points, half, single;
  twice.loops = 2;
  points.in_point = 1000, points.out_point = 3000;
  half.envelope = {{0, 16384, 16384}};
  single.no_multiple = true;
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    size_t length;  // samples until the mix falls silent
    int16_t peak;
  };
  const Case cases[] = {
      {"once", event_movie(plain), 5000, 8000},
      {"looping twice has twice the length", event_movie(twice), 10000, 8000},
      {"in and out points", event_movie(points), 2000, 8000},
      {"an envelope at half halves the level", event_movie(half), 5000, 4000},
      {"started again, the voices overlap", event_movie(plain, true), kFrameSamples + 5000, 16000},
      {"no-multiple keeps one voice", event_movie(single, true), 5000, 8000},
      {"a sync stop ends it", event_movie(twice, false, 2), kFrameSamples, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> mix = run_with_sound(c.movie, 6);
    EXPECT_EQ(sounding(mix), c.length);
    EXPECT_EQ(peak(mix), c.peak);
  }
}

// Frame k carries a block of level 100 * (k + 1); frame 8 stops the root.
std::vector<uint8_t> stream_movie(int frames, int stop_frame) {
  test::SwfWriter w(8, 100, 100, kFps);
  w.stream_head(3, 3, true, false, uint16_t(kFrameSamples));
  for (int k = 0; k < frames; ++k) {
    w.stream_block(level_pcm(int16_t(100 * (k + 1)), kFrameSamples));
    if (k + 1 == stop_frame) w.do_action({0x07, 0x00});
    w.show_frame();
  }
  return w.finish();
}

TEST(SoundTimeline, StreamSoundPlaysEachFramesBlockInItsFrame) {
  std::vector<int16_t> mix = run_with_sound(stream_movie(12, 0), 12);
  for (size_t k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(mix[2 * (k * kFrameSamples + 10)], int16_t(100 * (k + 1)));
    EXPECT_EQ(mix[2 * (k * kFrameSamples + kFrameSamples - 1)], int16_t(100 * (k + 1)));
  }
}

TEST(SoundTimeline, StoppingTheTimelineEndsItsStream) {
  std::vector<int16_t> mix = run_with_sound(stream_movie(12, 4), 10);
  EXPECT_EQ(mix[2 * (3 * kFrameSamples + 10)], 400);
  EXPECT_EQ(sounding(mix), 4 * kFrameSamples);
}

// The page's clock: audio pulled at its own pace, frames asked for by a
// wall clock running fast or slow; the picture stays with the sound.
TEST(SoundTimeline, PictureFollowsStreamSound) {
  for (double clock : {1.6, 0.6}) {
    SCOPED_TRACE(clock);
    std::vector<uint8_t> swf = stream_movie(60, 0);
    auto player = Player::create({swf.data(), swf.size()}, {});
    ASSERT_TRUE(player.ok());
    Player& p = *player.value();
    p.set_playing(true);
    std::vector<int16_t> out(2 * 1024);
    size_t heard = 0;
    for (int step = 0; step < 120; ++step) {
      bool started = p.status().current_frame > 0;  // before that, no stream to hear
      p.mix_audio(out.data(), 1024);
      if (started) heard += 1024;
      p.advance(1000.0 * 1024 / 44100 * clock);
      double heard_frames = double(heard) / kFrameSamples;
      ASSERT_LE(std::abs(double(p.status().current_frame) - 1 - heard_frames), 1.0) << step;
    }
  }
}

// Each state change with a sound plays it: levels 1000 (over→up), 2000
// (up→over), 3000 (over→down), 4000 (down→over).
TEST(SoundTimeline, ButtonStateChangesPlayTheirSounds) {
  test::SwfWriter w(8, 100, 100, kFps);
  test::ShapeBuilder square;
  test::FillStyle fill;
  fill.color = {255, 0, 0, 255};
  square.fills.push_back(fill);
  square.style(0, 1, 0);
  square.rect(0, 0, 400, 400);
  w.define_shape(1, 1, square, 0, 400, 0, 400);
  test::BitWriter b;
  b.u16(10);
  b.u8(0);
  b.u16(0);
  b.u8(0x0f);  // one record for every state and the hit area
  b.u16(1);
  b.u16(1);
  b.matrix({});
  b.cxform({}, true);
  b.u8(0);
  w.tag(34, b.take());
  test::BitWriter sounds;
  sounds.u16(10);
  for (uint16_t i = 0; i < 4; ++i) {
    w.define_sound(uint16_t(20 + i), 3, 3, true, false, 500, level_pcm(int16_t(1000 * (i + 1)), 500));
    sounds.u16(20 + i);
    test::SoundStart{}.encode(sounds);
  }
  w.tag(17, sounds.take());
  test::Placement place;
  place.depth = 1;
  place.character = 10;
  w.place(place);
  w.show_frame();
  std::vector<uint8_t> swf = w.finish();
  auto player = Player::create({swf.data(), swf.size()}, {});
  ASSERT_TRUE(player.ok());
  Player& p = *player.value();
  p.run_frame();
  std::vector<int16_t> mix(2 * 1000);
  struct Step {
    const char* what;
    int kind;  // 0 move, 1 down, 2 up
    double x, y;
    int16_t level;
  };
  const Step steps[] = {
      {"over", 0, 10, 10, 2000}, {"pressed", 1, 10, 10, 3000}, {"released", 2, 10, 10, 4000},
      {"left", 0, 80, 80, 1000}, {"still away", 0, 90, 90, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.kind == 0) p.stage().mouse_move(s.x, s.y);
    if (s.kind == 1) p.stage().mouse_down(s.x, s.y);
    if (s.kind == 2) p.stage().mouse_up(s.x, s.y);
    p.mix_audio(mix.data(), 1000);
    EXPECT_EQ(peak(mix), s.level);
  }
}

TEST(SoundTimeline, SwfRunWritesTheMixAsWav) {
  test::SwfWriter w(8, 100, 100, kFps);
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 4000; ++i) {
    int16_t v = int16_t((i * 37) % 20000 - 10000);
    pcm.push_back(uint8_t(v)), pcm.push_back(uint8_t(uint16_t(v) >> 8));
  }
  w.define_sound(1, 3, 3, true, false, 4000, pcm);
  w.start_sound(1, {});
  w.show_frame();
  w.show_frame();
  std::string movie = test::sound_fixture_dir() + "/swf-run-sound.swf";
  std::string wav = test::sound_fixture_dir() + "/swf-run-sound.wav";
  test::write_all(movie, w.finish());
  std::string command = std::string(BRELVIN_SWF_RUN) + " '" + movie + "' --frames 2 --audio '" + wav + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<uint8_t> file = test::read_all(wav);
  ASSERT_EQ(file.size(), 44 + 2 * kFrameSamples * 4);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(file[22], 2);                          // channels
  EXPECT_EQ(file[24] | file[25] << 8, 44100);      // rate
  EXPECT_EQ(file[34], 16);                         // bits
  // 44.1 kHz reaches the file untouched, on both sides.
  for (size_t i = 0; i < 4000; ++i) {
    int16_t left = int16_t(file[44 + 4 * i] | file[45 + 4 * i] << 8);
    int16_t right = int16_t(file[46 + 4 * i] | file[47 + 4 * i] << 8);
    ASSERT_EQ(left, int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8)) << i;
    ASSERT_EQ(right, left) << i;
  }
  EXPECT_EQ(file[44 + 4 * 4000], 0);
}

}  // namespace
}  // namespace brelvin
