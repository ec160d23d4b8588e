// The MP3 decoder against ffmpeg's float decoder, on files libmp3lame makes
// at every sample rate of MPEG-1, 2 and 2.5: tones with clicks, so the
// encoder switches between long and short blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/sound_decoder.h"
#include "player/player.h"
#include "sound_fixtures.h"
#include "swf/movie.h"
#include "swf/tag_codes.h"
#include "swf_writer.h"

namespace brelvin {
namespace {

const char* kClicks = "if(lt(mod(t\\,0.2)\\,0.004)\\,0.9*sin(2*PI*5000*t)*random(0)\\,0)";

std::string source(int rate, int channels) {
  std::string left = std::string("0.5*sin(2*PI*440*t)+0.2*sin(2*PI*2900*t)+") + kClicks;
  std::string right = "0.4*sin(2*PI*660*t)-0.3*sin(2*PI*1800*t)*sin(2*PI*3*t)";
  return "-f lavfi -i 'aevalsrc=" + left + (channels == 2 ? "|" + right : "") + ":s=" + std::to_string(rate) +
         ":d=1.2'";
}

struct Mp3Case {
  const char* name;
  int rate, channels;
  const char* options;
};

const Mp3Case kCases[] = {
    {"mp3-48k-stereo-cbr", 48000, 2, "-b:a 128k"},
    {"mp3-44k-stereo-vbr", 44100, 2, "-q:a 2"},
    {"mp3-44k-stereo-lr", 44100, 2, "-b:a 192k -joint_stereo 0"},
    {"mp3-32k-mono-cbr", 32000, 1, "-b:a 64k"},
    {"mp3-24k-stereo-cbr", 24000, 2, "-b:a 64k"},
    {"mp3-22k-mono-vbr", 22050, 1, "-q:a 5"},
    {"mp3-16k-stereo-cbr", 16000, 2, "-b:a 32k"},
    {"mp3-12k-mono-cbr", 12000, 1, "-b:a 24k"},
    {"mp3-11k-stereo-vbr", 11025, 2, "-q:a 6"},
    {"mp3-8k-mono-cbr", 8000, 1, "-b:a 16k"},
};

// No Xing frame: ffmpeg would take it for a delay to trim, this decoder
// plays it (as a frame of silence) like any other.
std::string mp3_fixture(const Mp3Case& c) {
  return test::ffmpeg_fixture(std::string(c.name) + ".mp3",
                              source(c.rate, c.channels) + " -c:a libmp3lame " + c.options + " -write_xing 0");
}

// ffmpeg's float output, rounded to 16 bits as the decoder rounds.
std::vector<int16_t> reference_of(const std::string& name, const std::string& input) {
  std::vector<uint8_t> raw = test::read_all(test::ffmpeg_fixture(name + ".f32", "-i '" + input + "' -f f32le"));
  std::vector<int16_t> out(raw.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    float v;
    std::memcpy(&v, raw.data() + 4 * i, 4);
    out[i] = int16_t(std::max(-32768.0f, std::min(32767.0f, std::nearbyint(v * 32768.0f))));
  }
  return out;
}

media::SoundFormat mp3_format(int rate, int channels) {
  media::SoundFormat f;
  f.codec = media::SoundCodec::Mp3;
  f.rate = uint32_t(rate);
  f.channels = uint8_t(channels);
  return f;
}

TEST(Mp3Decoder, MatchesFfmpegAtEveryRate) {
  for (const Mp3Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = mp3_fixture(c);
    ASSERT_FALSE(path.empty());
    std::vector<int16_t> reference = reference_of(c.name, path);
    std::vector<uint8_t> file = test::read_all(path);
    media::DecodedSound sound = media::decode_sound(mp3_format(c.rate, c.channels), {file.data(), file.size()}, 0);
    EXPECT_EQ(sound.error, "");
    EXPECT_EQ(int(sound.rate), c.rate);
    ASSERT_EQ(sound.samples.size(), reference.size());
    EXPECT_GE(test::snr_db(reference, sound.samples), 60.0);
  }
}

// FLV tags and stream blocks cut the frame stream anywhere; a frame split
// between packets decodes once its rest arrives.
TEST(Mp3Decoder, PacketCutsLeaveTheOutputAlone) {
  const Mp3Case& c = kCases[1];
  std::vector<uint8_t> file = test::read_all(mp3_fixture(c));
  media::DecodedSound whole = media::decode_sound(mp3_format(c.rate, c.channels), {file.data(), file.size()}, 0);
  auto decoder = media::make_sound_decoder(mp3_format(c.rate, c.channels)).decoder;
  std::vector<int16_t> cut;
  for (size_t at = 0, size = 1; at < file.size(); at += size, size = size * 7 % 1000 + 1)
    ASSERT_TRUE(decoder->decode({file.data() + at, std::min(size, file.size() - at)}, cut)) << decoder->error();
  EXPECT_TRUE(decoder->finish(cut));
  EXPECT_TRUE(cut == whole.samples);
}

// Where each frame of a 44.1 kHz MPEG-1 file begins, and its size; the
// file opens with the ID3 tag ffmpeg writes.
std::vector<std::pair<size_t, size_t>> frames_of(const std::vector<uint8_t>& file) {
  static const int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  std::vector<std::pair<size_t, size_t>> frames;
  size_t at = file.size() >= 10 && file[0] == 'I' ? 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 |
                                                           size_t(file[8]) << 7 | file[9])
                                                : 0;
  while (at + 4 <= file.size() && file[at] == 0xff) {
    size_t size = 144000 * size_t(kKbps[file[at + 2] >> 4]) / 44100 + (file[at + 2] >> 1 & 1);
    if (size < 4) break;
    frames.emplace_back(at, size);
    at += size;
  }
  return frames;
}

constexpr int kFps = 12;
constexpr size_t kFrameSamples = 44100 / kFps;

// SWF frames of stream sound: block f opens with the MP3 frame that holds
// the frame's first sample (its seek samples go before that sample) and
// takes the frames up to the one holding the next block's; a DoAction in
// frame jump_from goes to frame jump_to.
void write_stream_blocks(test::SwfWriter& w, const std::vector<uint8_t>& file,
                         const std::vector<std::pair<size_t, size_t>>& frames, int swf_frames, int jump_from,
                         int jump_to) {
  size_t next = 0;
  for (int f = 0; f < swf_frames; ++f) {
    size_t first = next;
    while (next < frames.size() && (next + 1) * 1152 <= (f + 1) * kFrameSamples) ++next;
    test::BitWriter block;
    block.u16(uint16_t((next - first) * 1152));
    block.u16(uint16_t(f * kFrameSamples - first * 1152));
    for (size_t i = first; i < next; ++i)
      block.bytes({file.begin() + std::ptrdiff_t(frames[i].first),
                   file.begin() + std::ptrdiff_t(frames[i].first + frames[i].second)});
    w.tag(uint16_t(swf::TagCode::SoundStreamBlock), block.take());
    if (f == jump_from) w.do_action({0x81, 2, 0, uint8_t(jump_to), 0, 0x06, 0x00});  // GotoFrame, Play
    w.show_frame();
  }
}

// Plays a movie as the page does: audio pulled in steps of 1024 samples,
// the wall clock advanced by as much; the picture follows stream sound.
std::vector<int16_t> play_paced(const std::vector<uint8_t>& swf, size_t samples) {
  auto player = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(player.ok()) << player.error();
  if (!player.ok()) return {};
  Player& p = *player.value();
  p.set_playing(true);
  std::vector<int16_t> mix(2 * samples);
  for (size_t at = 0; at + 1024 <= samples; at += 1024) {
    p.mix_audio(mix.data() + 2 * at, 1024);
    p.advance(1000.0 * 1024 / 44100);
  }
  return mix;
}

// Where in the mix (in sample frames) the reference from sample `from` on
// lines up best, checked over `length` samples starting `settle` samples
// in, and the SNR there.
std::pair<size_t, double> best_alignment(const std::vector<int16_t>& mix, const std::vector<int16_t>& reference,
                                         size_t from, size_t settle, size_t length) {
  std::vector<int16_t> expected(reference.begin() + std::ptrdiff_t(2 * (from + settle)),
                                reference.begin() + std::ptrdiff_t(2 * (from + settle + length)));
  std::pair<size_t, double> best{0, -1e9};
  for (size_t start = 0; 2 * (start + settle + length) <= mix.size(); ++start) {
    std::vector<int16_t> got(mix.begin() + std::ptrdiff_t(2 * (start + settle)),
                             mix.begin() + std::ptrdiff_t(2 * (start + settle + length)));
    double snr = test::snr_db(expected, got);
    if (snr > best.second) best = {start, snr};
  }
  return best;
}

// A DefineSound drops its seek samples and ends at its sample count; stream
// blocks, each carrying the frames that begin in its SWF frame, play as
// one continuous sound from the start.
TEST(Mp3Decoder, SwfEventAndStreamSoundsPlayTheDecodedFrames) {
  const Mp3Case& c = kCases[2];  // 44.1 kHz: the mix takes it untouched
  std::string path = mp3_fixture(c);
  std::vector<int16_t> reference = reference_of(c.name, path);
  std::vector<uint8_t> file = test::read_all(path);
  auto frames = frames_of(file);
  ASSERT_GT(frames.size(), 40u);

  constexpr int16_t kSeek = 1105;
  constexpr uint32_t kCount = 30000;
  test::SwfWriter w(8, 100, 100, kFps);
  test::BitWriter define;
  define.u16(1);
  define.ub(2, 4), define.ub(3, 2), define.ub(1, 1), define.ub(1, 1);
  define.u32(kCount);
  define.u16(uint16_t(kSeek));
  define.bytes(file);
  w.tag(uint16_t(swf::TagCode::DefineSound), define.take());
  test::BitWriter head;
  head.ub(0, 4), head.ub(3, 2), head.ub(1, 1), head.ub(1, 1);
  head.ub(2, 4), head.ub(3, 2), head.ub(1, 1), head.ub(1, 1);
  head.u16(uint16_t(kFrameSamples));
  head.u16(0);
  w.tag(uint16_t(swf::TagCode::SoundStreamHead2), head.take());
  const int swf_frames = 8;
  write_stream_blocks(w, file, frames, swf_frames, -1, 0);
  std::vector<uint8_t> swf = w.finish();

  auto movie = swf::load_movie({swf.data(), swf.size()});
  ASSERT_TRUE(movie.ok()) << movie.error();
  auto* def = static_cast<const swf::SoundDef*>(movie.value()->find(1));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->seek_samples, uint32_t(kSeek));
  media::DecodedSound event = media::decode_sound(
      media::sound_format(def->format, def->rate, def->sixteen_bit, def->stereo), def->data, def->sample_count,
      def->seek_samples);
  EXPECT_EQ(event.error, "");
  ASSERT_EQ(event.frames(), kCount);
  std::vector<int16_t> expected(reference.begin() + 2 * kSeek, reference.begin() + 2 * (kSeek + kCount));
  EXPECT_GE(test::snr_db(expected, event.samples), 60.0);

  // The stream starts with a step of the page's audio and runs on unbroken.
  auto [start, snr] = best_alignment(play_paced(swf, 7 * kFrameSamples), reference, 0, 0, 4 * kFrameSamples);
  EXPECT_GE(snr, 60.0);
  EXPECT_EQ(start % 1024, 0u) << start;
}

// A jump in the timeline starts the stream again at the new frame: a fresh
// decoder (the first frame, its data in the frames before, plays silent),
// the block's seek samples dropped so that the sound starts at the frame's
// first sample.
TEST(Mp3Decoder, StreamSoundRestartsWhereTheTimelineJumps) {
  const Mp3Case& c = kCases[2];
  std::string path = mp3_fixture(c);
  std::vector<int16_t> reference = reference_of(c.name, path);
  std::vector<uint8_t> file = test::read_all(path);
  auto frames = frames_of(file);
  test::SwfWriter w(8, 100, 100, kFps);
  test::BitWriter head;
  head.ub(0, 4), head.ub(3, 2), head.ub(1, 1), head.ub(1, 1);
  head.ub(2, 4), head.ub(3, 2), head.ub(1, 1), head.ub(1, 1);
  head.u16(uint16_t(kFrameSamples));
  head.u16(0);
  w.tag(uint16_t(swf::TagCode::SoundStreamHead2), head.take());
  write_stream_blocks(w, file, frames, 12, 2, 6);
  std::vector<uint8_t> swf = w.finish();
  std::vector<int16_t> mix = play_paced(swf, 8 * kFrameSamples);
  // The stream from frame 6 on, past the restart's silent frame and the
  // granule after it, begins with a step of the page's audio.
  auto [start, snr] = best_alignment(mix, reference, 6 * kFrameSamples, 3 * 1152, 6000);
  EXPECT_GE(snr, 60.0);
  EXPECT_EQ(start % 1024, 0u) << start;
}

TEST(Mp3Decoder, DamagedInputIsAnErrorOfThatSound) {
  std::vector<uint8_t> file = test::read_all(mp3_fixture(kCases[2]));
  auto frames = frames_of(file);
  auto first = [&](size_t n) { return std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(frames[n].first)); };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    size_t frames_kept;
    const char* error;
  };
  std::vector<uint8_t> cut = first(3);
  cut.insert(cut.end(), file.begin() + std::ptrdiff_t(frames[3].first), file.begin() + std::ptrdiff_t(frames[3].first + 100));
  std::vector<uint8_t> wide = first(3);  // frame 3 claims more big values than a granule holds
  wide.insert(wide.end(), file.begin() + std::ptrdiff_t(frames[3].first), file.end());
  wide[frames[3].first + 4 + 2 + 1] |= 0x0f, wide[frames[3].first + 4 + 2 + 2] |= 0xf8;
  std::vector<uint8_t> junk = first(2);
  junk.resize(junk.size() + 5000, 0x55);
  const Case cases[] = {
      {"cut inside a frame", cut, 3, "MP3 sound ends inside a frame"},
      {"big values out of range", wide, 3, "MP3 side information out of range"},
      {"junk after two frames", junk, 2, "MP3 data has no frame header"},
      {"empty", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media::DecodedSound sound = media::decode_sound(mp3_format(44100, 2), {c.data.data(), c.data.size()}, 0);
    EXPECT_EQ(sound.frames(), c.frames_kept * 1152);
    EXPECT_EQ(sound.error, c.error);
  }
}

}  // namespace
}  // namespace brelvin
