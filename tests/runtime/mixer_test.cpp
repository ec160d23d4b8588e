// The mixer: resampling, loops and points, envelopes, channel gains, the
// global volume, and stream voices fed block by block.
#include <gtest/gtest.h>

#include <cmath>

#include "media/mixer.h"

namespace brelvin::media {
namespace {

// Here i counts single samples, not frames, so stereo channels get neighbouring values. They run
// from 1000 to 1000 + 996 * 7 = 7972: within 16 bits and never zero, which sounding_frames needs
// to find the end.
std::shared_ptr<DecodedSound> ramp(uint32_t rate, uint8_t channels, size_t frames) {
  auto s = std::make_shared<DecodedSound>();
  s->rate = rate;
  s->channels = channels;
  for (size_t i = 0; i < frames * channels; ++i) s->samples.push_back(int16_t(1000 + (i % 997) * 7));
  return s;
}

// Mixes until every voice has ended (or limit frames); returns the output.
std::vector<int16_t> mix_all(Mixer& m, size_t limit = 1 << 20) {
  std::vector<int16_t> out;
  int16_t block[2 * 256];
  // The limit is in frames and out holds two samples for each, hence the doubling. Output grows by
  // whole blocks, so it usually ends in silence and can pass the limit by less than one block.
  while (m.voice_count() && out.size() < limit * 2) {
    m.mix(block, 256);
    out.insert(out.end(), block, block + 512);
  }
  return out;
}

// Length up to the last frame with a nonzero sample in either channel; silence before that counts,
// and all-silent output gives 0. Index 1999 is the right sample of frame 999, so the result is
// 1000.
size_t sounding_frames(const std::vector<int16_t>& out) {
  size_t last = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i]) last = i / 2 + 1;
  return last;
}

TEST(Mixer, SoundAtTheOutputRatePassesThroughExactly) {
  Mixer m;
  auto sound = ramp(44100, 1, 1000);
  // The sound is mono, so each sample must appear unchanged in both output channels.
  m.play(sound, {});
  std::vector<int16_t> out = mix_all(m);
  ASSERT_GE(out.size(), 2000u);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], sound->samples[i]) << i;
    ASSERT_EQ(out[2 * i + 1], sound->samples[i]) << i;
  }
  EXPECT_EQ(sounding_frames(out), 1000u);
}

// The expected length is frames times loops times 44100 / rate. At 22050 Hz, 1000 frames looped
// twice give 1000 * 2 * 2 = 4000; at 5512 Hz one pass gives about 8001.
TEST(Mixer, LengthFollowsRateLoopsAndPoints) {
  struct Case {
    const char* name;
    uint32_t rate;
    VoiceOptions options;
    size_t frames;  // at 44.1 kHz
  };
  VoiceOptions twice;
  twice.loops = 2;
  VoiceOptions points;
  points.in_point = 100, points.out_point = 600;
  const Case cases[] = {
      {"11 kHz is four times longer", 11025, {}, 4000},
      {"22 kHz looping twice", 22050, twice, 4000},
      {"in and out points", 44100, points, 500},
      {"5.5 kHz", 5512, {}, 8002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m;
    m.play(ramp(c.rate, 2, 1000), c.options);
    size_t got = sounding_frames(mix_all(m));
    // Two frames of slack leave room for rounding at the resampled end.
    EXPECT_NEAR(double(got), double(c.frames), 2.0);
  }
}

TEST(Mixer, EnvelopeGainsAndGlobalVolumeScaleTheLevel) {
  auto sound = std::make_shared<DecodedSound>();
  sound->rate = 44100;
  sound->channels = 2;
  // Level input, with a different size and sign in each channel, so that a swap or a wrong gain
  // shows in any frame.
  for (int i = 0; i < 4410; ++i) sound->samples.insert(sound->samples.end(), {int16_t(20000), int16_t(-8000)});
  struct Case {
    const char* name;
    VoiceOptions options;
    float volume;
    bool muted;
    int left, right;  // the output level in the middle of the sound
  };
  VoiceOptions half;
  // An envelope point is a position, then the left and right levels, with 32768 as full. Half of
  // that, 16384, turns 20000 into 10000 and -8000 into -4000.
  half.envelope = {{0, 16384, 16384}};
  VoiceOptions swapped;
  // The two outer gains keep a channel on its own side and the two inner ones send it across, so
  // this swaps left and right.
  swapped.gains = {0, 1, 1, 0};
  VoiceOptions fade;  // the left fades from full to nothing over the sound
  fade.envelope = {{0, 32768, 32768}, {4410, 0, 32768}};
  const Case cases[] = {
      {"envelope at half", half, 1, false, 10000, -4000},
      {"channels swapped", swapped, 1, false, -8000, 20000},
      {"global volume", {}, 0.25f, false, 5000, -2000},
      {"muted", {}, 1, true, 0, 0},
      {"fading envelope, midway", fade, 1, false, 10000, -8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m;
    m.set_volume(c.volume);
    m.set_muted(c.muted);
    m.play(sound, c.options);
    std::vector<int16_t> out = mix_all(m);
    ASSERT_GE(out.size(), 4410u * 2);
    // Frame 2205 is halfway through the 4410, where the fade has brought the left from 20000 to
    // 10000. It falls by about 4.5 per frame there, so a slack of 8 allows for a frame of offset.
    EXPECT_NEAR(out[2 * 2205], c.left, 8);
    EXPECT_NEAR(out[2 * 2205 + 1], c.right, 8);
  }
}

TEST(Mixer, StreamWaitsForItsBlocksAndEndsAfterTheLast) {
  Mixer m;
  VoiceId stream = m.open_stream(44100, 1);
  std::vector<int16_t> block(300, 5000);
  m.feed(stream, block);
  EXPECT_EQ(m.queued(stream), 300u);
  int16_t out[2 * 400];
  // 400 frames are asked for with 300 queued, so frame 299 is the last that sounds.
  m.mix(out, 400);
  EXPECT_EQ(out[2 * 299], 5000);
  EXPECT_EQ(out[2 * 300], 0);  // starved: silence, the voice stays
  EXPECT_TRUE(m.playing(stream));
  m.feed(stream, block);
  // Ending the stream does not discard what is queued: the block just fed still plays in the next
  // mix, and only then is the voice finished.
  m.end_stream(stream);
  m.mix(out, 400);
  EXPECT_EQ(out[0], 5000);
  m.mix(out, 10);
  EXPECT_FALSE(m.playing(stream));
  EXPECT_EQ(m.take_finished(), std::vector<VoiceId>{stream});
}

TEST(Mixer, StopTaggedEndsOnlyThatSoundsVoices) {
  Mixer m;
  VoiceOptions a, b;
  // The voices play equal sounds and differ only in their tags, so the tag alone decides which one
  // stops.
  a.tag = 1, b.tag = 2;
  VoiceId va = m.play(ramp(44100, 1, 5000), a);
  VoiceId vb = m.play(ramp(44100, 1, 5000), b);
  m.stop_tagged(1);
  EXPECT_FALSE(m.playing(va));
  EXPECT_TRUE(m.playing(vb));
  EXPECT_TRUE(m.playing_tagged(2));
}

}  // namespace
}  // namespace brelvin::media
