/*
 * Takes FLV data apart: the file header, the tags, and the audio, video or script content of a
 * tag. TagScanner walks the tags one at a time and can be called again with more bytes, while
 * demux() drives it over a whole file and reads the metadata on the way. The parse functions work
 * on one tag's body. Tags and payloads refer to the input bytes rather than owning copies, so that
 * buffer must outlive them.
 */
#include "media/flv.h"

#include "base/reader.h"

namespace brelvin::flv {
namespace {

// One byte of type, three of size, three of time, one more of time and three of stream number.
constexpr size_t kTagHeaderSize = 11;
constexpr size_t kPreviousSizeField = 4;
// Real tags stay far below this; a larger size is a damaged header.
constexpr uint32_t kMaxTagBody = 16u << 20;

std::string at(const char* what, size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

std::vector<double> numbers(const amf0::Value* list) {
  std::vector<double> out;
  if (!list) return out;
  // An item that isn't a number becomes 0 instead of being dropped, so the times and file
  // positions stay paired by index.
  for (const amf0::Value& v : list->items) out.push_back(v.type == amf0::Type::number ? v.number : 0);
  // Some writers store the lists as ECMA arrays.
  for (const auto& member : list->members) out.push_back(member.second.number);
  return out;
}

}  // namespace

Result<Header> read_header(ByteSpan bytes) {
  Reader in(bytes);
  if (in.u8() != 'F' || in.u8() != 'L' || in.u8() != 'V') return Result<Header>::failure("not an FLV file");
  Header h;
  h.version = in.u8();
  uint8_t flags = in.u8();
  h.has_audio = flags & 0x04;
  h.has_video = flags & 0x01;
  h.data_offset = in.u32_be();
  if (!in.ok()) return Result<Header>::failure("FLV header cut short");
  // The header itself takes 9 bytes, so tags can't start before that.
  if (h.data_offset < 9 || h.data_offset > (1u << 20)) return Result<Header>::failure("FLV header gives an impossible data offset");
  return h;
}

Step TagScanner::next(ByteSpan bytes, Tag& out) {
  // An error is final: the scanner repeats it on later calls and does not search for the next tag.
  if (!error_.empty()) return Step::error;
  // position_ moves only when a tag is returned. After need_more the caller passes the same data
  // again from its start, with more bytes at the end.
  if (position_ + kTagHeaderSize > bytes.size) return Step::need_more;
  Reader in(bytes.sub(position_, kTagHeaderSize));
  uint8_t type = in.u8();
  uint32_t size = in.u24_be();
  uint32_t time = in.u24_be();
  // The fourth time byte holds the top 8 bits: 00 00 10 followed by 01 is 0x01000010.
  time |= uint32_t(in.u8()) << 24;
  uint32_t stream = in.u24_be();
  // Bit 5 marks filtered (encrypted) tags, which nothing here can read.
  uint8_t kind = type & 0x1f;
  // Checked before waiting for the body, so a damaged header is reported at once. The 0x20 bit is
  // left out of this test to give encrypted tags their own message.
  if ((kind != 8 && kind != 9 && kind != 18) || (type & 0xc0) || stream != 0 || size > kMaxTagBody) {
    error_ = at("damaged FLV tag header", position_);
    return Step::error;
  }
  if (type & 0x20) {
    error_ = at("encrypted FLV tag", position_);
    return Step::error;
  }
  size_t end = position_ + kTagHeaderSize + size;
  // The last tag may lack its trailing size field: a whole body is enough.
  if (end > bytes.size) return Step::need_more;
  out.kind = TagKind(kind);
  out.timestamp_ms = time;
  out.offset = position_;
  out.body = bytes.sub(position_ + kTagHeaderSize, size);
  // This may lie past the end of the data when the last size field is missing, so callers compare
  // positions with < and not with equality.
  position_ = end + kPreviousSizeField;
  return Step::tag;
}

bool parse_video(const Tag& tag, VideoPacket& out) {
  Reader in(tag.body);
  uint8_t first = in.u8();
  // The high half is the frame type and the low half the codec: 0x17 gives 1 and 7.
  out.frame_type = first >> 4;
  out.codec = first & 0x0f;
  if (!in.ok()) return false;
  if (out.codec == kAvc) {
    out.avc_packet_type = in.u8();
    uint32_t ct = in.u24_be();
    // The offset is a signed 24-bit number. Moving it to the top of the word and back extends its
    // sign, so FF FF FE becomes -2.
    out.composition_time = int32_t(ct << 8) >> 8;
    if (!in.ok()) return false;
  }
  out.payload = in.rest();
  return true;
}

std::string video_codec_name(uint8_t codec) {
  switch (codec) {
    case kSorensonH263: return "H.263";
    case kScreenVideo: return "screen video";
    case kVp6: return "VP6";
    case kVp6Alpha: return "VP6 with alpha";
    case kScreenVideo2: return "screen video 2";
    case kAvc: return "H.264";
    default: return "codec " + std::to_string(codec);
  }
}

bool parse_audio(const Tag& tag, AudioPacket& out) {
  static constexpr uint32_t kRates[4] = {5512, 11025, 22050, 44100};
  Reader in(tag.body);
  uint8_t first = in.u8();
  if (!in.ok()) return false;
  // For example, 0xAF is format 10 with rate index 3 (44100), 16 bits and two channels.
  out.format = first >> 4;
  out.rate = kRates[(first >> 2) & 3];
  out.bits = (first & 2) ? 16 : 8;
  out.channels = (first & 1) ? 2 : 1;
  // These formats fix their rate whatever the tag's field says.
  if (out.format == kNelly16k) out.rate = 16000;
  if (out.format == kNelly8k || out.format == kMp3_8k) out.rate = 8000;
  if (out.format == kAac) {
    out.aac_packet_type = in.u8();
    if (!in.ok()) return false;
  }
  out.payload = in.rest();
  return true;
}

Result<ScriptData> parse_script(const Tag& tag) {
  Reader in(tag.body);
  // The body holds two AMF0 values in a row, the name and then its data, so they must be read in
  // this order.
  amf0::Value name = amf0::read_value(in);
  if (!in.ok() || name.type != amf0::Type::string) return Result<ScriptData>::failure("script tag without a name");
  ScriptData data;
  data.name = name.text;
  data.value = amf0::read_value(in);
  if (!in.ok()) return Result<ScriptData>::failure(std::string("damaged script data: ") + in.error());
  return data;
}

Metadata read_metadata(const amf0::Value& value) {
  Metadata m;
  m.duration = value.number_or("duration", 0);
  m.width = value.number_or("width", 0);
  m.height = value.number_or("height", 0);
  m.framerate = value.number_or("framerate", 0);
  // A missing codec gives -1, which can't be mistaken for a codec numbered 0.
  m.video_codec = value.number_or("videocodecid", -1);
  m.audio_codec = value.number_or("audiocodecid", -1);
  if (const amf0::Value* keys = value.member("keyframes")) {
    m.keyframe_times = numbers(keys->member("times"));
    m.keyframe_positions = numbers(keys->member("filepositions"));
    // Lists of different lengths can't be paired, so both are dropped and the file counts as
    // having no key frame index.
    if (m.keyframe_times.size() != m.keyframe_positions.size()) {
      m.keyframe_times.clear();
      m.keyframe_positions.clear();
    }
  }
  return m;
}

File demux(ByteSpan bytes) {
  File file;
  Result<Header> header = read_header(bytes);
  if (!header.ok()) {
    file.error = header.error();
    return file;
  }
  file.header = header.value();
  TagScanner scanner(file.header);
  Tag tag;
  while (scanner.position() < bytes.size) {
    Step step = scanner.next(bytes, tag);
    if (step == Step::error) {
      file.error = scanner.error();
      break;
    }
    if (step == Step::need_more) {
      // The whole file is already here, so needing more means it was cut off. The tags found
      // before this stay in the result next to the error.
      file.error = at("file ends inside the FLV tag", scanner.position());
      break;
    }
    // Only the first readable onMetaData counts. A script tag that can't be parsed doesn't stop
    // the file and is still listed with the others.
    if (tag.kind == TagKind::script && !file.has_metadata) {
      Result<ScriptData> script = parse_script(tag);
      if (script.ok() && script->name == "onMetaData") {
        file.has_metadata = true;
        file.metadata = read_metadata(script->value);
      }
    }
    file.tags.push_back(tag);
  }
  return file;
}

}  // namespace brelvin::flv
