// The stage's sound: one mixer, the movie's sounds decoded on first use, and
// the stream sound of each timeline that has one. Timeline tags, buttons and
// the script machines all start sounds here.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/mixer.h"
#include "swf/definitions.h"
#include "swf/sound_parser.h"

namespace brelvin::display {

class Stage;

class Sounds {
 public:
  explicit Sounds(Stage& stage) : stage_(stage) {}

  media::Mixer& mixer() { return mixer_; }

  // The decoded samples of a DefineSound; null (after a warning) when it
  // cannot be decoded.
  std::shared_ptr<const media::DecodedSound> decoded(const swf::SoundDef& def);
  // StartSound, StartSound2 and button state sounds: sync stop ends the
  // sound's voices, no-multiple keeps a playing one alone.
  media::VoiceId start(const swf::SoundDef& def, const swf::SoundInfo& info);

  // Stream sound of a timeline (a clip, told apart by its address).
  void stream_head(const void* timeline, const swf::StreamHead& head);
  void stream_block(const void* timeline, ByteSpan block);
  // Stops a timeline's stream at once (a jump, the clip gone).
  void stop_stream(const void* timeline);
  // Stream sound still to play, in milliseconds, the most of any timeline;
  // the clock holds frames while it is ahead of the picture.
  double stream_lead_ms() const;
  bool has_stream() const;
  // After each frame: streams that got no block in it play out and end.
  void end_frame();

  void mix(int16_t* out, size_t frames);

 private:
  struct Stream {
    swf::StreamHead head;
    std::unique_ptr<media::SoundDecoder> decoder;
    media::VoiceId voice = 0;
    bool fed = false;
    bool failed = false;
  };

  Stage& stage_;
  media::Mixer mixer_;
  std::map<const swf::SoundDef*, std::shared_ptr<const media::DecodedSound>> decoded_;
  std::map<const void*, Stream> streams_;
  std::vector<int16_t> block_;
};

}  // namespace brelvin::display
