// flash.media: the core has no mixer yet, so sounds are accepted and play
// silently: scripts that start, stop and turn them keep running.
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

Value zero(Machine&, Value, const Value*, uint32_t) { return Value::number(0); }

Value sound_transform_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "volume", Value::number(number_arg(m, a, n, 0, 1)));
  m.set_public(self, "pan", Value::number(number_arg(m, a, n, 1, 0)));
  return Value();
}

Value play(Machine& m, Value, const Value*, uint32_t) {
  return m.construct(Value::object(m.find_class("flash.media.SoundChannel")), nullptr, 0);
}

Value mixer_transform(Machine& m, Value, const Value*, uint32_t) {
  return m.construct(Value::object(m.find_class("flash.media.SoundTransform")), nullptr, 0);
}

}  // namespace

void install_media(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  Class* transform = m.define_class("flash.media", "SoundTransform", object);
  transform->native_init = sound_transform_init;
  Class* channel = m.define_class("flash.media", "SoundChannel", dispatcher);
  declare_members(m, channel, {
      Member::getter("position", zero),
      Member::getter("leftPeak", zero),
      Member::getter("rightPeak", zero),
      Member::stored("soundTransform"),
  });
  Class* sound = m.define_class("flash.media", "Sound", dispatcher);
  declare_members(m, sound, {
      Member::method("play", play),
      Member::getter("length", zero),
      Member::getter("bytesLoaded", zero),
      Member::getter("bytesTotal", zero),
  });
  Class* mixer = m.define_class("flash.media", "SoundMixer", object);
  declare_members(m, mixer, {Member::static_property("soundTransform", mixer_transform, nullptr)});
}

}  // namespace brelvin::avm2
