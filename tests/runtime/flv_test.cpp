// The FLV demuxer: metadata as ffmpeg's muxer writes it (with its key-frame
// index), hand-made tags for the timestamp extension and the scanner's
// progressive use, and AMF0 limits.
#include <gtest/gtest.h>

#include "sound_fixtures.h"
#include "media/flv.h"

namespace brelvin::test {
namespace {

TEST(FlvDemux, ReadsMetadataAndTheKeyFrameIndex) {
  // With -g 15 at 15 fps a key frame falls on every second, so the 3 s clip must give at least
  // three index entries.
  std::string file = ffmpeg_fixture(
      "h263-keyframe-index.flv",
      "-f lavfi -i testsrc2=size=160x120:rate=15 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
      "-c:v flv1 -g 15 -c:a libmp3lame -b:a 32k -flvflags add_keyframe_index");
  ASSERT_FALSE(file.empty());
  std::vector<uint8_t> bytes = read_all(file);
  flv::File flv = flv::demux({bytes.data(), bytes.size()});
  EXPECT_EQ(flv.error, "");
  EXPECT_TRUE(flv.header.has_audio);
  EXPECT_TRUE(flv.header.has_video);
  ASSERT_TRUE(flv.has_metadata);
  EXPECT_NEAR(flv.metadata.duration, 3, 0.1);
  EXPECT_EQ(flv.metadata.width, 160);
  EXPECT_EQ(flv.metadata.height, 120);
  EXPECT_EQ(flv.metadata.framerate, 15);
  EXPECT_EQ(flv.metadata.video_codec, flv::kSorensonH263);
  EXPECT_EQ(flv.metadata.audio_codec, flv::kMp3);
  // Every indexed position is a key frame's tag with the indexed time.
  ASSERT_GE(flv.metadata.keyframe_positions.size(), 3u);
  size_t checked = 0;
  for (size_t k = 0; k < flv.metadata.keyframe_positions.size(); ++k) {
    for (const flv::Tag& tag : flv.tags) {
      if (tag.offset != size_t(flv.metadata.keyframe_positions[k])) continue;
      flv::VideoPacket packet;
      ASSERT_TRUE(flv::parse_video(tag, packet));
      EXPECT_TRUE(packet.key());
      // ffmpeg's index leaves out the 50 ms the MP3 encoder's delay adds to every tag.
      EXPECT_NEAR(tag.timestamp_ms / 1000.0, flv.metadata.keyframe_times[k], 0.06);
      ++checked;
    }
  }
  // A position that hits no tag skips the checks in the loop, so only this count shows it.
  EXPECT_EQ(checked, flv.metadata.keyframe_positions.size());
  flv::AudioPacket audio;
  for (const flv::Tag& tag : flv.tags) {
    if (tag.kind == flv::TagKind::audio) {
      ASSERT_TRUE(flv::parse_audio(tag, audio));
      break;
    }
  }
  EXPECT_EQ(audio.format, flv::kMp3);
  EXPECT_EQ(audio.rate, 22050u);
}

// Signature, version 1, a flags byte announcing video only, the header length 9, then the four
// zero bytes that stand before the first tag. The scanner test still expects an audio tag under
// this header to come out.
std::vector<uint8_t> header_bytes() { return {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0}; }

// The time is split as FLV stores it, the low 24 bits big-endian and then the top byte: 0x7f000001
// becomes 00 00 01 7f. The length after the body counts the 11 header bytes too, so a three-byte
// body gives 14. A body must stay below 2^24 bytes to fit its size field.
void append_tag(std::vector<uint8_t>& out, uint8_t type, uint32_t time, const std::vector<uint8_t>& body) {
  uint32_t size = uint32_t(body.size());
  uint8_t head[11] = {type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16),
                      uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
  out.insert(out.end(), head, head + 11);
  out.insert(out.end(), body.begin(), body.end());
  uint32_t total = size + 11;
  for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(total >> shift));
}

// The first time fits in 24 bits; the second would read as 1 if the extension byte were ignored.
TEST(FlvDemux, TimestampsUseTheExtensionByte) {
  std::vector<uint8_t> bytes = header_bytes();
  append_tag(bytes, 9, 0x00123456, {0x12, 1, 2});
  append_tag(bytes, 9, 0x7f000001, {0x22, 3});
  flv::File flv = flv::demux({bytes.data(), bytes.size()});
  EXPECT_EQ(flv.error, "");
  ASSERT_EQ(flv.tags.size(), 2u);
  EXPECT_EQ(flv.tags[0].timestamp_ms, 0x00123456u);
  EXPECT_EQ(flv.tags[1].timestamp_ms, 0x7f000001u);
  flv::VideoPacket packet;
  ASSERT_TRUE(flv::parse_video(flv.tags[1], packet));
  // The body's first byte, 0x22, holds the frame type in its high four bits and the codec in its
  // low four. It is not part of the payload, which leaves one byte of two.
  EXPECT_EQ(packet.frame_type, flv::kInterFrame);
  EXPECT_EQ(packet.codec, flv::kSorensonH263);
  EXPECT_EQ(packet.payload.size, 1u);
}

// A download hands the scanner a growing buffer: an unfinished tag waits,
// and the same tags come out as from the whole file.
TEST(FlvDemux, ScannerWaitsForUnfinishedTags) {
  std::vector<uint8_t> bytes = header_bytes();
  append_tag(bytes, 9, 40, std::vector<uint8_t>(300, 0x12));
  append_tag(bytes, 8, 41, {0x2e, 1, 2, 3});
  auto header = flv::read_header({bytes.data(), bytes.size()});
  ASSERT_TRUE(header.ok());
  flv::TagScanner scanner(header.value());
  std::vector<uint32_t> times;
  // One scanner keeps its place while the buffer grows from nothing by 7 bytes a step; too few
  // bytes must not count as an error.
  for (size_t have = 0; have <= bytes.size(); have += 7) {
    flv::Tag tag;
    flv::Step step;
    while ((step = scanner.next({bytes.data(), std::min(have, bytes.size())}, tag)) == flv::Step::tag) times.push_back(tag.timestamp_ms);
    ASSERT_NE(step, flv::Step::error) << scanner.error();
    // The 347 bytes are no multiple of 7: at 343 the count is set back to 340, so the next step
    // lands on 347 and the last four bytes are offered too. At 347 it is left alone, which lets
    // the loop end.
    if (have + 7 > bytes.size() && have != bytes.size()) have = bytes.size() - 7;
  }
  EXPECT_EQ(times, (std::vector<uint32_t>{40, 41}));
}

// A wrong signature, a header cut short, and a good signature whose header length, 0xff000000,
// lies far past the nine bytes given.
TEST(FlvDemux, RejectsWhatIsNotAnFlv) {
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{'F', 'W', 'S', 1}, std::vector<uint8_t>{'F', 'L', 'V'},
                                     std::vector<uint8_t>{'F', 'L', 'V', 1, 5, 0xff, 0, 0, 0}}) {
    flv::File flv = flv::demux({bytes.data(), bytes.size()});
    EXPECT_NE(flv.error, "");
    EXPECT_TRUE(flv.tags.empty());
  }
}

TEST(Amf0, DeepNestingFailsInsteadOfRecursingOn) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10000; ++i) {
    bytes.insert(bytes.end(), {3, 0, 1, 'a'});  // object { a: object { a: ...
  }
  Reader in(bytes.data(), bytes.size());
  amf0::read_value(in);
  EXPECT_FALSE(in.ok());
  // The objects are never closed, so the input would run out in the end; the exact text shows that
  // the depth limit stopped the read first.
  EXPECT_STREQ(in.error(), "AMF0 values nested too deeply");
}

TEST(Amf0, ReadsTheValueKinds) {
  // ECMA array {n: 2.5, s: "hi", b: true, list: [null]}, end marker.
  std::vector<uint8_t> bytes = {8, 0, 0, 0, 4, 0, 1, 'n', 0, 0x40, 0x04, 0, 0, 0, 0, 0, 0, 0, 1, 's', 2, 0, 2, 'h', 'i',
                                0, 1, 'b', 1, 1, 0, 4, 'l', 'i', 's', 't', 10, 0, 0, 0, 1, 5, 0, 0, 9};
  Reader in(bytes.data(), bytes.size());
  amf0::Value v = amf0::read_value(in);
  ASSERT_TRUE(in.ok()) << in.error();
  // The outer array's end marker, 0 0 9, must be consumed as well.
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(v.number_or("n", 0), 2.5);
  ASSERT_NE(v.member("s"), nullptr);
  EXPECT_EQ(v.member("s")->text, "hi");
  // A boolean is kept in the number field, true as 1.
  EXPECT_EQ(v.member("b")->number, 1);
  ASSERT_EQ(v.member("list")->items.size(), 1u);
  EXPECT_EQ(v.member("list")->items[0].type, amf0::Type::null);
}

}  // namespace
}  // namespace brelvin::test
