// The FLV container: header, tags and their audio/video/script bodies. The
// scanner works on the bytes received so far, so a progressive download can
// hand it a growing buffer; demux() reads a whole file and keeps every tag
// before the first damage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "media/amf0.h"

namespace brelvin::flv {

struct Header {
  uint8_t version = 0;
  bool has_audio = false;
  bool has_video = false;
  uint32_t data_offset = 9;  // where the first PreviousTagSize field starts
};

enum class TagKind : uint8_t { audio = 8, video = 9, script = 18 };

struct Tag {
  TagKind kind = TagKind::script;
  uint32_t timestamp_ms = 0;  // with the extension byte as the top eight bits
  size_t offset = 0;          // of the tag header in the file
  ByteSpan body;
};

enum VideoCodec : uint8_t {
  kSorensonH263 = 2, kScreenVideo = 3, kVp6 = 4, kVp6Alpha = 5, kScreenVideo2 = 6, kAvc = 7,
};
enum FrameType : uint8_t { kKeyFrame = 1, kInterFrame = 2, kDisposableFrame = 3, kGeneratedKeyFrame = 4, kInfoFrame = 5 };

struct VideoPacket {
  uint8_t frame_type = 0;
  uint8_t codec = 0;
  uint8_t avc_packet_type = 0;    // AVC: 0 configuration, 1 NAL units, 2 end of sequence
  int32_t composition_time = 0;   // AVC only, milliseconds
  ByteSpan payload;               // the codec's bytes (VP6's adjustment byte included)
  bool key() const { return frame_type == kKeyFrame || frame_type == kGeneratedKeyFrame; }
};

enum SoundFormat : uint8_t {
  kPcmPlatform = 0, kAdpcm = 1, kMp3 = 2, kPcmLittle = 3, kNelly16k = 4, kNelly8k = 5, kNelly = 6, kAac = 10,
  kSpeex = 11, kMp3_8k = 14,
};

struct AudioPacket {
  uint8_t format = 0;
  uint32_t rate = 0;          // samples per second as the tag states it
  uint8_t bits = 16;
  uint8_t channels = 1;
  uint8_t aac_packet_type = 0;  // AAC: 0 configuration, 1 raw frame
  ByteSpan payload;
};

struct Metadata {
  double duration = 0;  // seconds, 0 when unknown
  double width = 0;
  double height = 0;
  double framerate = 0;
  double video_codec = -1;
  double audio_codec = -1;
  // Key frames by time (seconds) and by file position of their tag, when the
  // writer indexed them; both lists have the same length.
  std::vector<double> keyframe_times;
  std::vector<double> keyframe_positions;
};

// Fails on a missing signature or an impossible data offset.
Result<Header> read_header(ByteSpan bytes);

enum class Step { tag, need_more, error };

class TagScanner {
 public:
  explicit TagScanner(const Header& header) : position_(header.data_offset + 4) {}
  // Next tag from bytes (all of the file so far). need_more: the tag is not
  // complete yet; error: the bytes at the position are not a tag.
  Step next(ByteSpan bytes, Tag& out);
  size_t position() const { return position_; }
  // Continues at the tag header at offset (a key frame position, a seek).
  void seek(size_t offset) { position_ = offset; }
  const std::string& error() const { return error_; }

 private:
  size_t position_;
  std::string error_;
};

bool parse_video(const Tag& tag, VideoPacket& out);
// "H.263", "VP6" … for messages; "codec N" for ids the format does not name.
std::string video_codec_name(uint8_t codec);
bool parse_audio(const Tag& tag, AudioPacket& out);

// A script tag: its name ("onMetaData", "onCuePoint") and its argument.
struct ScriptData {
  std::string name;
  amf0::Value value;
};
Result<ScriptData> parse_script(const Tag& tag);
Metadata read_metadata(const amf0::Value& value);

// A whole file. error is empty when every byte was read cleanly; otherwise it
// says what went wrong where, and tags holds everything before it.
struct File {
  Header header;
  bool has_metadata = false;
  Metadata metadata;
  std::vector<Tag> tags;
  std::string error;
};
File demux(ByteSpan bytes);

}  // namespace brelvin::flv
