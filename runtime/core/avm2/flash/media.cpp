// flash.media: SoundTransform, SoundMixer (the movie's transform, stopping
// everything, the spectrum of the mix) and the sound events; Sound and
// SoundChannel are in media_sound.cpp.
#include <algorithm>
#include <cmath>

#include "avm2/builtins.h"
#include "avm2/flash/class_support.h"
#include "avm2/flash/media_objects.h"
#include "media/spectrum.h"

namespace brelvin::avm2 {

// Called by install_media after SoundTransform is set up and before SoundMixer is defined.
void install_sound(Machine& m);

namespace {

// A SoundTransform: volume and the four channel gains. Pan is read from the
// gains and written into them: -1 keeps the left only, 1 the right only.
struct TransformObj : Object {
  // Held by value: changing a SoundTransform in a script alters only that object until it is
  // assigned to a display object or the mixer.
  display::SoundTransform t;
};

// The Native tag is what transform_obj looks for first; without it every getter would return 0 and
// every setter would do nothing.
Object* alloc_transform(Machine& m, Class*) {
  TransformObj* o = m.alloc<TransformObj>();
  o->otype = OType::Native;
  return o;
}

// The tag alone does not prove the type, so the dynamic_cast settles it. Null and foreign objects
// both come back as nullptr.
TransformObj* transform_obj(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<TransformObj*>(v.o) : nullptr;
}

// Only the side being panned away from is reduced: 0.25 gives left 0.75 and right 1, -0.25 gives
// left 1 and right 0.75. NaN is turned into 0 before the clamp, which would let it through. The
// cross gains are reset, so setting pan discards any custom mix between channels.
void set_pan(display::SoundTransform& t, double pan) {
  pan = std::clamp(std::isnan(pan) ? 0.0 : pan, -1.0, 1.0);
  t.left_to_left = pan > 0 ? 1 - pan : 1;
  t.right_to_right = pan < 0 ? 1 + pan : 1;
  t.left_to_right = t.right_to_left = 0;
}

// Volume is stored without a limit here, while pan goes through set_pan and is held to -1..1.
Value transform_init(Machine& m, Value self, const Value* a, uint32_t n) {
  TransformObj* o = transform_obj(self);
  if (!o) return Value();
  o->t.volume = number_arg(m, a, n, 0, 1);
  set_pan(o->t, number_arg(m, a, n, 1, 0));
  return Value();
}

enum Field { kVolume, kPan, kLeftToLeft, kLeftToRight, kRightToLeft, kRightToRight };

// kPan has no storage of its own and falls to the nullptr case, so transform_get and transform_set
// must deal with it before they dereference the result.
double* field_of(display::SoundTransform& t, int field) {
  switch (field) {
    case kVolume: return &t.volume;
    case kLeftToLeft: return &t.left_to_left;
    case kLeftToRight: return &t.left_to_right;
    case kRightToLeft: return &t.right_to_left;
    case kRightToRight: return &t.right_to_right;
    default: return nullptr;
  }
}

Value transform_get(Machine& m, Value self, const Value*, uint32_t) {
  TransformObj* o = transform_obj(self);
  if (!o) return Value::number(0);
  int field = m.current_native()->native_data;
  // Undoes set_pan: gains of 0.75 left and 1 right read as 0.25. Gains set one by one can give the
  // same pan, so equal gains of 0.5 read as 0.
  if (field == kPan) return Value::number(o->t.right_to_right - o->t.left_to_left);
  return Value::number(*field_of(o->t, field));
}

Value transform_set(Machine& m, Value self, const Value* a, uint32_t n) {
  TransformObj* o = transform_obj(self);
  if (!o) return Value();
  int field = m.current_native()->native_data;
  double v = m.to_number(arg(a, n, 0));
  if (field == kPan) set_pan(o->t, v);
  else *field_of(o->t, field) = v;
  return Value();
}

// --- SoundMixer ---

Value mixer_transform_get(Machine& m, Value, const Value*, uint32_t) {
  // A nullptr node stands for the movie's transform as a whole. When there are no stage sounds the
  // script gets a default transform instead of null.
  display::Sounds* sounds = stage_sounds(m);
  return sound_transform_object(m, sounds ? sounds->transform(nullptr) : display::SoundTransform{});
}

Value mixer_transform_set(Machine& m, Value, const Value* a, uint32_t n) {
  // A value that is not a SoundTransform, null included, is taken as the default one, so assigning
  // null resets the mix rather than throwing.
  if (display::Sounds* sounds = stage_sounds(m)) sounds->set_transform(nullptr, sound_transform_of(m, arg(a, n, 0)));
  return Value();
}

// Every sound stops; none of them reports soundComplete.
Value mixer_stop_all(Machine& m, Value, const Value*, uint32_t) {
  display::Sounds* sounds = stage_sounds(m);
  if (!sounds) return Value();
  SoundRegistry* registry = sound_registry(m);
  // channel_position is called while the channel still has its voice number and before stop_owned
  // ends the sounds; keep that order. The list is emptied only after the loop, since clearing it
  // inside would invalidate the iteration.
  for (ChannelObj* c : registry->playing) {
    channel_position(m, c);
    c->voice = 0;
  }
  registry->playing.clear();
  sounds->stop_owned(nullptr);
  return Value();
}

// computeSpectrum(output, FFTMode, stretchFactor): 512 floats from the
// start of output, which is left at position 0.
Value mixer_compute_spectrum(Machine& m, Value, const Value* a, uint32_t n) {
  Value out = arg(a, n, 0);
  std::vector<uint8_t>* bytes = bytearray_bytes(out);
  // Thrown before anything is written, so a failed call changes no data.
  if (!bytes) return m.throw_error(ErrorCode::NullParameter, {"outputArray"});
  display::Sounds* sounds = stage_sounds(m);
  // Zero-filled, so without stage sounds the script still receives a full-length spectrum of
  // silence, 2048 bytes.
  std::array<float, 2 * media::kSpectrumValues> values{};
  if (sounds) values = media::compute_spectrum(sounds->mixer(), m.to_boolean(arg(a, n, 1)), m.to_int32(arg(a, n, 2)));
  // The old contents are replaced, not appended to. The position is kept apart from the bytes, so
  // it is reset before the write to start at byte 0, and again afterwards so that the script can
  // read from the first float.
  bytes->clear();
  *bytearray_position(out) = 0;
  bytearray_write_floats(out, values.data(), values.size());
  *bytearray_position(out) = 0;
  return Value();
}

// A fixed answer: sounds are reported as accessible whatever is playing.
Value mixer_inaccessible(Machine&, Value, const Value*, uint32_t) { return Value::boolean(false); }

}  // namespace

// Returns a copy, so later changes to the script's object do not reach whoever took it.
display::SoundTransform sound_transform_of(Machine&, Value v) {
  TransformObj* o = transform_obj(v);
  return o ? o->t : display::SoundTransform{};
}

// The unchecked cast holds because alloc_transform creates the instances of this class. The class
// must be defined first, so this cannot be used before install_media has registered it.
Value sound_transform_object(Machine& m, const display::SoundTransform& t) {
  Object* o = m.instantiate(m.find_class("flash.media.SoundTransform"));
  static_cast<TransformObj*>(o)->t = t;
  return Value::object(o);
}

// Same source as the mixer's getter, but keyed by the node. With no node or no stage sounds it
// yields a default transform.
Value get_display_sound_transform(Machine& m, Value self, const Value*, uint32_t) {
  display::Sounds* sounds = stage_sounds(m);
  display::DisplayObject* node = node_of(self);
  return sound_transform_object(m, sounds && node ? sounds->transform(node) : display::SoundTransform{});
}

Value set_display_sound_transform(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Sounds* sounds = stage_sounds(m);
  // Ignored without an error if either the node or the stage sounds are absent. As with the mixer,
  // a value of another type sets the default transform.
  if (display::DisplayObject* node = node_of(self); sounds && node) sounds->set_transform(node, sound_transform_of(m, arg(a, n, 0)));
  return Value();
}

void install_media(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  // Passing alloc_transform here is what gives each instance room for its gains; a plain Object
  // would fail the cast in transform_obj.
  Class* transform = m.define_class("flash.media", "SoundTransform", object, alloc_transform);
  transform->native_init = transform_init;
  // All six share one getter and one setter, which tell them apart by the Field value given last.
  declare_members(m, transform, {
      Member::property("volume", transform_get, transform_set, kVolume),
      Member::property("pan", transform_get, transform_set, kPan),
      Member::property("leftToLeft", transform_get, transform_set, kLeftToLeft),
      Member::property("leftToRight", transform_get, transform_set, kLeftToRight),
      Member::property("rightToLeft", transform_get, transform_set, kRightToLeft),
      Member::property("rightToRight", transform_get, transform_set, kRightToRight),
  });
  install_sound(m);
  Class* mixer = m.define_class("flash.media", "SoundMixer", object);
  declare_members(m, mixer, {
      Member::static_property("soundTransform", mixer_transform_get, mixer_transform_set),
      Member::static_method("stopAll", mixer_stop_all),
      Member::static_method("computeSpectrum", mixer_compute_spectrum),
      Member::static_method("areSoundsInaccessible", mixer_inaccessible),
  });
  // Event has to be registered already, as it is the base class of SampleDataEvent.
  Class* event = m.find_class("flash.events.Event");
  Class* sample_data = m.define_class("flash.events", "SampleDataEvent", event);
  m.instance_slot(sample_data, "data", Value::null());
  m.instance_slot(sample_data, "position", Value::number(0), kTypeNumber);
  // The text is a name and value pair: the constant SAMPLE_DATA holds "sampleData".
  string_constants(m, sample_data, "SAMPLE_DATA=sampleData");
}

}  // namespace brelvin::avm2
