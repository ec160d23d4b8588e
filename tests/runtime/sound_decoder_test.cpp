// The sound decoders against ffmpeg: sounds ffmpeg encodes, and ffmpeg's
// decoding of them (or the source samples, for lossless PCM) as reference.
#include <gtest/gtest.h>

#include <random>

#include "media/flv.h"
#include "media/sound_decoder.h"
#include "sound_fixtures.h"
#include "swf/movie.h"
#include "swf/sound_parser.h"
#include "swf/tag_codes.h"
#include "swf_writer.h"

namespace brelvin {
namespace {

using media::SoundCodec;

// Checks that decoded samples equal a reference sample for sample, with no tolerance. ffmpeg makes
// test tones and reference samples; decode_flv() splits an FLV file into audio packets and runs
// them through one decoder. Further tests feed random ADPCM bits, wrap the same packets as SWF
// event and stream sounds, and check what remains after damaged input.
const char* kMonoTone = "0.6*sin(2*PI*440*t)+0.25*sin(2*PI*2900*t)";
// The bar separates the channels in ffmpeg's aevalsrc. The two sides use different tones, so
// swapped channels cannot pass, and their peaks stay below full scale, at most 0.85 and 0.8.
const char* kStereoTone = "0.6*sin(2*PI*440*t)+0.25*sin(2*PI*2900*t)|0.5*sin(2*PI*660*t)-0.3*sin(2*PI*1800*t)";

// Half a second of tone as ffmpeg input arguments. The single quotes keep the shell from
// interpreting the parentheses, asterisks and bar in the expression.
std::string tone_source(int rate, int channels) {
  return std::string("-f lavfi -i 'aevalsrc=") + (channels == 2 ? kStereoTone : kMonoTone) +
         ":s=" + std::to_string(rate) + ":d=0.5'";
}

// Samples decoded before or after a failing packet stay in samples, so a nonempty error does not
// imply an empty result.
struct Decoded {
  media::SoundFormat format;
  std::vector<int16_t> samples;
  std::string error;
};

// Video and script tags are passed over, and so are audio tags that parse_audio rejects; a lost
// packet shows up later as a wrong sample count.
std::vector<flv::AudioPacket> audio_packets(const std::vector<uint8_t>& file) {
  std::vector<flv::AudioPacket> packets;
  for (const flv::Tag& tag : flv::demux({file.data(), file.size()}).tags) {
    flv::AudioPacket packet;
    if (tag.kind == flv::TagKind::audio && flv::parse_audio(tag, packet)) packets.push_back(packet);
  }
  return packets;
}

// The first packet fixes the format and a single decoder handles the whole file, appending to
// d.samples. A failing packet does not stop the loop, so error ends up holding the message of the
// last failure.
Decoded decode_flv(const std::vector<uint8_t>& file) {
  Decoded d;
  std::vector<flv::AudioPacket> packets = audio_packets(file);
  if (packets.empty()) {
    d.error = "no audio";
    return d;
  }
  d.format = media::flv_sound_format(packets[0]);
  media::DecoderChoice choice = media::make_sound_decoder(d.format);
  if (!choice.decoder) {
    d.error = choice.error;
    return d;
  }
  for (const flv::AudioPacket& packet : packets) {
    if (!choice.decoder->decode(packet.payload, d.samples)) d.error = choice.decoder->error();
  }
  return d;
}

struct FlvCase {
  const char* name;
  const char* codec;
  int rate, channels;
  bool lossless;  // compare with the source samples instead of ffmpeg's decoding
};

// SwfSoundsDecodeLikeTheirFlvPackets picks entry 5 by index and hard-codes its format (ADPCM,
// 22050 Hz, 16-bit, stereo), so new entries belong at the end. The 8-bit PCM entries are not
// lossless because encoding drops the low bits of the 16-bit source.
const FlvCase kFlvCases[] = {
    {"pcm16le-44k-stereo", "pcm_s16le", 44100, 2, true}, {"pcm16be-11k-mono", "pcm_s16be", 11025, 1, true},
    {"pcm8-5k-mono", "pcm_u8", 5512, 1, false},          {"pcm8-22k-stereo", "pcm_u8", 22050, 2, false},
    {"adpcm-11k-mono", "adpcm_swf", 11025, 1, false},    {"adpcm-22k-stereo", "adpcm_swf", 22050, 2, false},
    {"adpcm-44k-stereo", "adpcm_swf", 44100, 2, false},
};

std::string flv_fixture(const FlvCase& c) {
  return test::ffmpeg_fixture(std::string(c.name) + ".flv", tone_source(c.rate, c.channels) + " -c:a " + c.codec);
}

// For a lossless codec the reference is the tone itself, written as raw samples without passing
// through the FLV; otherwise ffmpeg decodes the very file under test.
std::vector<int16_t> reference_of(const FlvCase& c, const std::string& flv) {
  std::string raw = c.lossless
                        ? test::ffmpeg_fixture(std::string(c.name) + ".source.raw",
                                               tone_source(c.rate, c.channels) + " -f s16le")
                        : test::ffmpeg_fixture(std::string(c.name) + ".raw", "-i '" + flv + "' -f s16le");
  return test::read_s16(raw);
}

TEST(SoundDecoder, FlvSoundsMatchTheReferenceExactly) {
  for (const FlvCase& c : kFlvCases) {
    SCOPED_TRACE(c.name);
    std::string flv = flv_fixture(c);
    ASSERT_FALSE(flv.empty());
    std::vector<int16_t> reference = reference_of(c, flv);
    Decoded d = decode_flv(test::read_all(flv));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(int(d.format.rate), c.rate);
    EXPECT_EQ(int(d.format.channels), c.channels);
    ASSERT_EQ(d.samples.size(), reference.size());
    EXPECT_TRUE(d.samples == reference);
  }
}

// Any bits are a valid ADPCM stream, so random payloads reach every code
// size and both channel counts.
TEST(SoundDecoder, AdpcmOfEveryCodeSizeMatchesTheReference) {
  // A fixed seed gives the same packets on every run, since the standard specifies mt19937's
  // output.
  std::mt19937 random(14);
  for (int bits = 2; bits <= 5; ++bits) {
    for (int channels = 1; channels <= 2; ++channels) {
      SCOPED_TRACE("bits " + std::to_string(bits) + " channels " + std::to_string(channels));
      // Per channel a block has a 22-bit header, which holds the first sample, and 4095 codes,
      // making 4096 samples. With 2-bit codes in mono that is 22 + 8190 = 8212 bits.
      size_t block_bits = size_t(22 + 4095 * bits) * channels;
      std::vector<std::vector<uint8_t>> packets;
      for (int p = 0; p < 3; ++p) {
        // p whole blocks, then one cut after 1000 codes.
        size_t packet_bits = 2 + block_bits * p + size_t(22 + 1000 * bits) * channels;
        std::vector<uint8_t> packet((packet_bits + 7) / 8);
        for (uint8_t& b : packet) b = uint8_t(random());
        // The top two bits of a packet state the code size less 2, so they are set to match this
        // round; the other six bits stay random.
        packet[0] = uint8_t((bits - 2) << 6 | (packet[0] & 0x3f));
        packets.push_back(packet);
      }
      // FLV's audio flags: codec 1 (ADPCM) in the high four bits, rate index 2 (22050 Hz), the
      // 16-bit flag, then the stereo bit. Mono gives 0x1a and stereo 0x1b.
      uint8_t flags = uint8_t(0x10 | 2 << 2 | 2 | (channels - 1));
      std::vector<uint8_t> flv = test::flv_with_audio(flags, packets);
      // Named by content, so a changed test never meets an old reference.
      uint32_t hash = 2166136261u;
      // FNV-1a over the whole file, relying on unsigned arithmetic wrapping at 32 bits.
      for (uint8_t b : flv) hash = (hash ^ b) * 16777619u;
      std::string name = "adpcm-random-" + std::to_string(hash);
      std::string path = test::sound_fixture_dir() + "/" + name + ".flv";
      test::write_all(path, flv);
      std::vector<int16_t> reference = test::read_s16(test::ffmpeg_fixture(name + ".raw", "-i '" + path + "' -f s16le"));
      Decoded d = decode_flv(flv);
      EXPECT_EQ(d.error, "");
      ASSERT_EQ(d.samples.size(), reference.size());
      EXPECT_TRUE(d.samples == reference);
    }
  }
}

// The same ADPCM packets as an event sound and as stream sound blocks.
TEST(SoundDecoder, SwfSoundsDecodeLikeTheirFlvPackets) {
  const FlvCase& c = kFlvCases[5];
  std::string flv_path = flv_fixture(c);
  std::vector<int16_t> reference = reference_of(c, flv_path);
  std::vector<uint8_t> flv = test::read_all(flv_path);
  std::vector<flv::AudioPacket> packets = audio_packets(flv);
  // Half a second at 22050 Hz is 11025 frames, more than two blocks of 4096, so the stream has to
  // carry on across several SWF frames.
  ASSERT_GE(packets.size(), 3u);

  test::SwfWriter w(8, 100, 100, 12);
  test::BitWriter define;
  define.u16(1);
  // The same fields as an FLV flags byte: codec 1, rate index 2, 16-bit, stereo.
  define.ub(1, 4), define.ub(2, 2), define.ub(1, 1), define.ub(1, 1);
  const uint32_t event_frames = 3000;  // inside the first packet's 4096
  define.u32(event_frames);
  // The whole packet is stored although only 3000 frames are declared, so the decoder has to cut
  // its output at the sample count.
  define.bytes({packets[0].payload.begin(), packets[0].payload.end()});
  w.tag(uint16_t(swf::TagCode::DefineSound), define.take());
  test::BitWriter head;
  // The first four fields describe playback and begin with reserved bits; the next four describe
  // the stream's own data and carry the codec.
  head.ub(0, 4), head.ub(2, 2), head.ub(1, 1), head.ub(1, 1);
  head.ub(1, 4), head.ub(2, 2), head.ub(1, 1), head.ub(1, 1);
  head.u16(4096);
  w.tag(uint16_t(swf::TagCode::SoundStreamHead2), head.take());
  for (const flv::AudioPacket& packet : packets) {
    w.tag(uint16_t(swf::TagCode::SoundStreamBlock), {packet.payload.begin(), packet.payload.end()});
    w.show_frame();
  }
  std::vector<uint8_t> file = w.finish();
  auto movie = swf::load_movie({file.data(), file.size()});
  ASSERT_TRUE(movie.ok()) << movie.error();

  auto* sound = static_cast<const swf::SoundDef*>(movie.value()->find(1));
  ASSERT_NE(sound, nullptr);
  media::DecodedSound event = media::decode_sound(
      media::sound_format(sound->format, sound->rate, sound->sixteen_bit, sound->stereo), sound->data,
      sound->sample_count);
  EXPECT_EQ(event.error, "");
  ASSERT_EQ(event.frames(), event_frames);
  // The reference covers the whole tone, so only its beginning is compared; the frame count
  // checked above fixes the length.
  EXPECT_TRUE(std::equal(event.samples.begin(), event.samples.end(), reference.begin()));

  std::vector<int16_t> streamed;
  // Created at the stream head and kept across frames, with each block appending to streamed. A
  // block arriving before the head fails the assertion below.
  std::unique_ptr<media::SoundDecoder> decoder;
  for (const swf::Frame& frame : movie.value()->timeline.frames) {
    for (const swf::Tag& tag : frame.tags) {
      Reader r(tag.body);
      if (tag.code == uint16_t(swf::TagCode::SoundStreamHead2)) {
        swf::StreamHead stream = swf::read_stream_head(r);
        EXPECT_EQ(stream.format.codec, SoundCodec::Adpcm);
        EXPECT_EQ(stream.samples_per_block, 4096);
        decoder = media::make_sound_decoder(stream.format).decoder;
      } else if (tag.code == uint16_t(swf::TagCode::SoundStreamBlock)) {
        ASSERT_TRUE(decoder);
        EXPECT_TRUE(decoder->decode(tag.body, streamed)) << decoder->error();
      }
    }
  }
  EXPECT_TRUE(streamed == reference);
}

// A fault must leave the samples decoded before it in place and report a message with the sound,
// while an empty payload counts as silence without an error.
TEST(SoundDecoder, DamagedInputIsAnErrorOfThatSound) {
  struct Case {
    const char* name;
    media::SoundFormat format;
    std::vector<uint8_t> data;
    size_t samples;  // kept before the fault
    const char* error;
  };
  media::SoundFormat pcm_stereo = media::sound_format(3, 3, true, true);
  media::SoundFormat adpcm_mono = media::sound_format(1, 2, true, false);
  // The PCM case has 7 bytes at 4 per stereo frame: one whole frame gives 2 samples, and the 3
  // bytes left over are the error. In the ADPCM case two bits go to the code size, leaving 14 of
  // the 22 header bits, so nothing is decoded.
  const Case cases[] = {
      {"PCM cut inside a frame", pcm_stereo, {1, 0, 2, 0, 3, 0, 4}, 2, "PCM sound ends inside a sample frame"},
      {"ADPCM header cut off", adpcm_mono, {0x40, 0x12}, 0, "ADPCM block header cut off"},
      {"empty ADPCM", adpcm_mono, {}, 0, ""},
      {"Nellymoser", media::sound_format(6, 2, true, false), {0}, 0, "not supported yet: Nellymoser sound"},
      {"unknown codec", media::sound_format(9, 2, true, false), {0}, 0, "unknown sound codec 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sample count of 0 sets no limit here: the PCM case still expects its 2 samples.
    media::DecodedSound sound = media::decode_sound(c.format, {c.data.data(), c.data.size()}, 0);
    EXPECT_EQ(sound.samples.size(), c.samples);
    EXPECT_EQ(sound.error, c.error);
  }
}

}  // namespace
}  // namespace brelvin
