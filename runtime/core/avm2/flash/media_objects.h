// The script objects of flash.media and what they share: a Sound's samples,
// a SoundChannel's voice in the stage's mixer, and the registry of playing
// channels that the host runs once a frame (soundComplete, sampleData).
#pragma once

#include <memory>
#include <vector>

#include "avm2/display_api.h"
#include "display/sounds.h"
#include "media/sound_decoder.h"

namespace brelvin::avm2 {

struct ChannelObj;

struct SoundObj : Dispatcher {
  std::shared_ptr<const media::DecodedSound> sound;  // embedded or loaded; null for a generated sound
  uint64_t extract_next = 0;                          // where extract with no start position reads
  bool loading = false;
  double bytes_loaded = 0, bytes_total = 0;
  Value id3;                           // an ID3Info once the loaded file's tags are read
  std::vector<ChannelObj*> waiting;   // played before the load ended
  void trace(Machine& m) override;
};

struct ChannelObj : Dispatcher {
  media::VoiceId voice = 0;
  SoundObj* source = nullptr;  // a generated sound: asked for samples as it plays
  display::SoundTransform transform;
  double start_ms = 0;     // where each loop starts in the sound
  double end_ms = 0;       // the position once the sound played to its end
  double position_ms = 0;  // the last position read while it played
  uint64_t fed = 0;        // frames a generated sound has given
  bool feed_ended = false;  // it gave fewer than a request's least
  uint32_t loops = 1;       // for a channel waiting for its sound's load
  void trace(Machine& m) override {
    Dispatcher::trace(m);
    m.mark(source);
  }
};

inline void SoundObj::trace(Machine& m) {
  Dispatcher::trace(m);
  m.mark(id3);
  for (ChannelObj* c : waiting) m.mark(c);
}

// Channels that play, kept from collection while they do.
struct SoundRegistry : Object {
  std::vector<ChannelObj*> playing;
  void trace(Machine& m) override {
    Object::trace(m);
    for (ChannelObj* c : playing) m.mark(c);
  }
};

// The stage's sounds, or null where the machine runs without a stage.
display::Sounds* stage_sounds(Machine& m);
SoundRegistry* sound_registry(Machine& m);
// Where a channel is in its sound, in milliseconds.
double channel_position(Machine& m, ChannelObj* c);
// A SoundTransform object's values (identity for null), and a new object of them.
display::SoundTransform sound_transform_of(Machine& m, Value v);
Value sound_transform_object(Machine& m, const display::SoundTransform& t);

}  // namespace brelvin::avm2
