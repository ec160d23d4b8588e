// Codecs the core does not decode itself but hands to its embedder: H.264
// video and AAC sound go to the page's WebCodecs decoders. A playback opens
// a decoder with the stream's configuration, sends it packets in decode
// order and takes what came out on its next update. The embedder takes the
// queued work after each step and answers for a decoder id, at once or
// later; answers for a closed decoder are dropped. Ids are unique across
// tables, so answers meant for a restarted movie find nobody.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace brelvin::media {

enum class PlatformKind : uint8_t { video, audio };

struct PlatformFrame {
  int64_t time_us = 0;  // presentation time
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct PlatformSound {
  int64_t time_us = 0;
  uint32_t rate = 0;
  uint8_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// What a decoder produced since the last take.
struct PlatformOutput {
  std::vector<PlatformFrame> frames;
  std::vector<PlatformSound> sound;
  std::string error;     // the decoder failed and decodes nothing more
  bool drained = false;  // after flush(): everything it held has come out
};

// One piece of work for the embedder, in the order it was asked for.
struct PlatformWork {
  enum class Op : uint8_t { open, decode, flush, close };
  Op op = Op::open;
  uint32_t id = 0;
  PlatformKind kind = PlatformKind::video;  // open
  std::string codec;                        // open: "avc1.64001f", "mp4a.40.2"
  uint32_t rate = 0;                        // open, sound
  uint8_t channels = 0;                     // open, sound
  std::vector<uint8_t> bytes;               // open: the configuration; decode: the packet
  int64_t time_us = 0;                      // decode: presentation time
  bool key = false;                         // decode
};

class PlatformDecoders {
 public:
  // What the embedder decodes; nothing until it says so.
  void set_available(bool video, bool audio) {
    video_ = video;
    audio_ = audio;
  }
  bool available(PlatformKind kind) const { return kind == PlatformKind::video ? video_ : audio_; }

  // 0 when the embedder decodes nothing of the kind.
  uint32_t open(PlatformKind kind, std::string codec, ByteSpan config, uint32_t rate = 0, uint8_t channels = 0);
  void decode(uint32_t id, ByteSpan packet, int64_t time_us, bool key);
  // The stream has ended: the decoder gives out the pictures it still holds.
  void flush(uint32_t id);
  void close(uint32_t id);
  PlatformOutput take(uint32_t id);

  // --- the embedder's side ---
  std::vector<PlatformWork> take_work() { return std::exchange(work_, {}); }
  void frame(uint32_t id, int64_t time_us, int width, int height, ByteSpan rgba);
  void sound(uint32_t id, int64_t time_us, uint32_t rate, uint8_t channels, const int16_t* samples, size_t count);
  void failed(uint32_t id, std::string message);
  void drained(uint32_t id);
  // Why the embedder has no decoder ("this browser has no WebCodecs"); empty
  // where none was ever offered (the native tools).
  void set_unavailable_reason(std::string why) { unavailable_reason_ = std::move(why); }
  const std::string& unavailable_reason() const { return unavailable_reason_; }

 private:
  bool video_ = false, audio_ = false;
  std::string unavailable_reason_;
  std::map<uint32_t, PlatformOutput> open_;
  std::vector<PlatformWork> work_;
};

}  // namespace brelvin::media
