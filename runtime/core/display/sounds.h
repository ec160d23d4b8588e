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

class DisplayObject;
class Stage;

// Volume and the four channel gains of a sound transform, 0 to 1.
struct SoundTransform {
  double volume = 1;
  double left_to_left = 1, left_to_right = 0, right_to_left = 0, right_to_right = 1;
};

class Sounds {
 public:
  explicit Sounds(Stage& stage) : stage_(stage) {}

  media::Mixer& mixer() { return mixer_; }

  // The decoded samples of a DefineSound; null (after a warning) when it
  // cannot be decoded.
  std::shared_ptr<const media::DecodedSound> decoded(const swf::SoundDef& def);
  // StartSound, StartSound2 and button state sounds: sync stop ends the
  // sound's voices, no-multiple keeps a playing one alone. The owner is the
  // timeline or button that started it.
  media::VoiceId start(const DisplayObject* owner, const swf::SoundDef& def, const swf::SoundInfo& info);
  // Plays a sound for an owner (null: the movie itself). Its gains follow
  // its own transform, then those of the owner, the owner's parents and the
  // movie's.
  media::VoiceId play(const DisplayObject* owner, std::shared_ptr<const media::DecodedSound> sound,
                      media::VoiceOptions options, const SoundTransform& own = {});
  // A voice of the movie that its script feeds (44.1 kHz stereo) as it plays.
  media::VoiceId open_generated(const SoundTransform& own);
  void set_voice_transform(media::VoiceId voice, const SoundTransform& own);
  // Whether the voice played to its end (rather than being stopped) in the
  // mixes before this frame ended.
  bool finished(media::VoiceId voice) const;
  // Ends the sounds an owner started, its stream among them (null: all).
  void stop_owned(const DisplayObject* owner);

  SoundTransform transform(const DisplayObject* owner) const;
  void set_transform(const DisplayObject* owner, const SoundTransform& transform);
  // The object is gone: its transform goes, its event sounds play on.
  void forget(const DisplayObject* object);

  // Stream sound of a timeline (a clip, told apart by its address).
  void stream_head(const DisplayObject* timeline, const swf::StreamHead& head);
  void stream_block(const DisplayObject* timeline, ByteSpan block);
  // Stops a timeline's stream at once (a jump, the clip gone).
  void stop_stream(const void* timeline);
  // Stream sound still to play, in milliseconds, the most of any timeline;
  // the clock holds frames while it is ahead of the picture.
  double stream_lead_ms() const;
  bool has_stream() const;
  // After each frame: streams that got no block in it play out and end.
  void end_frame();

  void mix(int16_t* out, size_t frames);
  // Whether anything has pulled the mix yet (an audio device, a recording):
  // until then sound cannot serve as a clock.
  bool output_live() const { return output_live_; }

 private:
  media::ChannelGains gains_for(const DisplayObject* owner, const SoundTransform& own = {}) const;
  void refresh_gains();
  void keep_owned(media::VoiceId voice, const DisplayObject* owner, const SoundTransform& transform);

  struct Owned {
    media::VoiceId voice = 0;
    std::weak_ptr<const DisplayObject> owner;
    bool movie_owned = false;
    SoundTransform transform;  // the voice's own
  };
  struct Stream {
    swf::StreamHead head;
    std::unique_ptr<media::SoundDecoder> decoder;
    media::VoiceId voice = 0;
    const DisplayObject* owner = nullptr;
    bool fed = false;
    bool failed = false;
    bool jumped = false;  // the timeline left the stream's frames since the last block
  };

  Stage& stage_;
  media::Mixer mixer_;
  std::map<const swf::SoundDef*, std::shared_ptr<const media::DecodedSound>> decoded_;
  std::map<const void*, Stream> streams_;
  std::map<const DisplayObject*, SoundTransform> transforms_;  // null: the movie's
  std::vector<Owned> owned_;
  std::vector<media::VoiceId> finished_;
  std::vector<int16_t> block_;
  bool output_live_ = false;
};

}  // namespace brelvin::display
