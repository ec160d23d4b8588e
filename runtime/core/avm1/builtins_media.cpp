// Sound and Selection.
//
// A Sound plays an exported sound it attached or an MP3 file it loaded
// (loadSound, which calls onID3 when the file has tags, then onLoad; a
// streaming one starts once loaded).
//
// A Sound belongs to a target clip (none: the whole movie). Volume, pan and
// transform are the target's, shared by every Sound of that target and
// applied to all the sounds the target plays, its timeline's among them.
//
// Selection holds the focused text field and tells the fields and the
// Selection listeners when focus moves.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/loading.h"
#include "media/mp3_file.h"

namespace brelvin::avm1 {

namespace {

// The machine's bridge must be an Avm1Host; the cast does not check it.
Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }
display::Sounds& sounds_of(Machine& m) { return host_of(m).stage().sounds(); }

// The native part of a Sound: samples from loadSound and the byte counts. Everything else, such as
// the target and the attached id, lives in hidden "__" properties. The samples are shared with
// whatever is playing them, so a later loadSound can replace them without cutting off a voice.
class SoundObject final : public Object {
 public:
  explicit SoundObject(Object* proto) : Object(proto) {}
  std::shared_ptr<const media::DecodedSound> loaded;
  double bytes_loaded = 0, bytes_total = 0;
};

// Null for a null pointer as well as for a plain object, so callers may pass self.as_object()
// straight in.
SoundObject* sound_object(Object* o) { return dynamic_cast<SoundObject*>(o); }

// The Sound's target clip; null for the movie (no target, or one gone).
const display::DisplayObject* sound_owner(Machine& m, Object* o) {
  DisplayObjectRef* ref = Avm1Host::as_ref(m.get(o, "__target"));
  return ref ? ref->object() : nullptr;
}

// The attached sound is kept as a number and looked up again on each use. The kind is checked
// before the static_cast, since a definition with that id may be something other than a sound.
const swf::SoundDef* attached_def(Machine& m, Object* o) {
  Value id = m.get(o, "__sound");
  if (!id.is_number()) return nullptr;
  const swf::Definition* d = host_of(m).stage().movie().find(saturate<uint16_t>(m.to_number(id)));
  return d && d->kind == swf::DefKind::Sound ? static_cast<const swf::SoundDef*>(d) : nullptr;
}

// Zero stands for no voice, both before the first start and after a start that played nothing.
media::VoiceId sound_voice(Machine& m, Object* o) {
  Value v = m.get(o, "__voice");
  return v.is_number() ? saturate<media::VoiceId>(m.to_number(v)) : 0;
}

// What start plays: the attached sound, else the loaded one.
std::shared_ptr<const media::DecodedSound> playable(Machine& m, Object* o) {
  if (const swf::SoundDef* def = attached_def(m, o)) return sounds_of(m).decoded(*def);
  SoundObject* s = sound_object(o);
  return s ? s->loaded : nullptr;
}

Value sound_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.heap().make<SoundObject>(m.protos.sound);
  Value target = arg(args, argc, 0);
  if (target.is_string()) {
    // A string target is a path, resolved from the root and not from the calling clip. A path that
    // leads nowhere becomes undefined, which makes the Sound control the whole movie.
    Frame f;
    f.target = f.original_target = m.root;
    Object* resolved = m.resolve_target(f, target.s->view());
    target = resolved ? Value::object(resolved) : Value();
  }
  m.define(o, "__target", target, kDontEnum);
  return Value::object(o);
}

Value sound_attach(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  std::string id = m.to_string(arg(args, argc, 0));
  // Only sounds the movie exports can be attached.
  uint16_t def = host_of(m).stage().movie().exported_id(id);
  if (!def) {
    // An unknown name is reported and leaves any earlier attached sound in place.
    m.report("attachSound: no sound exported as " + id);
    return Value();
  }
  m.define(o, "__sound", Value::number(def), kDontEnum);
  return Value();
}

// Read, change and write back: the setters below fetch the target's whole transform first, so that
// setting one part, such as the volume, keeps the others.
display::SoundTransform owner_transform(Machine& m, Object* o) {
  return sounds_of(m).transform(sound_owner(m, o));
}

Value sound_set_volume(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  double v = m.to_number(arg(args, argc, 0));
  // A volume that is not a number is ignored. Others are stored as a fraction without clamping, so
  // 150 becomes 1.5.
  if (!o || std::isnan(v)) return Value();
  display::SoundTransform t = owner_transform(m, o);
  t.volume = v / 100;
  sounds_of(m).set_transform(sound_owner(m, o), t);
  return Value();
}

Value sound_get_volume(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  // Rounding to three decimals hides floating point noise: 0.55 * 100 comes out slightly above 55,
  // and the script should read back 55.
  return o ? Value::number(std::round(owner_transform(m, o).volume * 100 * 1000) / 1000) : Value();
}

// Pan -100 (left only) to 100 (right only): the far side is turned down.
Value sound_set_pan(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  double p = m.to_number(arg(args, argc, 0));
  if (!o || std::isnan(p)) return Value();
  p = std::max(-100.0, std::min(p, 100.0));
  display::SoundTransform t = owner_transform(m, o);
  // A pan of 50 gives left 0.5 and right 1; a pan of -30 gives left 1 and right 0.7. Setting the
  // pan also clears both cross-channel parts, so it overwrites what setTransform put there.
  t.left_to_left = p > 0 ? 1 - p / 100 : 1;
  t.right_to_right = p < 0 ? 1 + p / 100 : 1;
  t.left_to_right = t.right_to_left = 0;
  sounds_of(m).set_transform(sound_owner(m, o), t);
  return Value();
}

Value sound_get_pan(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  if (!o) return Value();
  display::SoundTransform t = owner_transform(m, o);
  // Undoes the formula in setPan. Left 0.5 gives 50; with left at 1, right 0.7 gives -30. Pan is
  // not stored by itself, so after setTransform this is worked out from ll, or from rr when ll is
  // not below 1.
  return Value::number(std::round((t.left_to_left < 1 ? (1 - t.left_to_left) : -(1 - t.right_to_right)) * 100));
}

// setTransform({ll, lr, rl, rr}) in percent; getTransform returns them.
Value sound_set_transform(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  Object* in = arg(args, argc, 0).as_object();
  if (!o || !in) return Value();
  display::SoundTransform t = owner_transform(m, o);
  auto field = [&](const char* name, double& into) {
    double v = m.to_number(m.get(in, name));
    // A field whose value is not a number keeps the current setting; the others go from percent to
    // a fraction, 50 to 0.5.
    if (!std::isnan(v)) into = v / 100;
  };
  field("ll", t.left_to_left);
  field("lr", t.left_to_right);
  field("rl", t.right_to_left);
  field("rr", t.right_to_right);
  sounds_of(m).set_transform(sound_owner(m, o), t);
  return Value();
}

Value sound_get_transform(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  if (!o) return Value();
  display::SoundTransform t = owner_transform(m, o);
  Object* out = m.new_object();
  m.put(out, "ll", Value::number(std::round(t.left_to_left * 100)));
  m.put(out, "lr", Value::number(std::round(t.left_to_right * 100)));
  m.put(out, "rl", Value::number(std::round(t.right_to_left * 100)));
  m.put(out, "rr", Value::number(std::round(t.right_to_right * 100)));
  return Value::object(out);
}

// start(offset in seconds, loops).
Value sound_start(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  auto sound = o ? playable(m, o) : nullptr;
  if (!sound) return Value();
  const swf::SoundDef* def = attached_def(m, o);
  double offset = m.to_number(arg(args, argc, 0));
  double loops = m.to_number(arg(args, argc, 1));
  media::VoiceOptions options;
  // The tag is what stop(name) searches for. A loaded file gets 0, which no exported sound has, so
  // stop(name) does not reach it.
  options.tag = def ? def->id : 0;
  // Seconds become a sample frame: 1.5 at a rate of 44100 starts at frame 66150. The cap keeps the
  // conversion within 32 bits, and a negative or NaN offset fails the test and starts at the
  // beginning.
  if (offset > 0) options.in_point = uint32_t(std::min(offset * sound->rate, 4.0e9));
  // A count of 1 or less, or NaN, leaves the default; larger counts are capped at 65535.
  if (loops > 1) options.loops = uint32_t(std::min(loops, 65535.0));
  media::VoiceId voice = sounds_of(m).play(sound_owner(m, o), std::move(sound), options);
  m.define(o, "__voice", Value::number(voice), kDontEnum);
  // Only a voice that really started is recorded with the host, paired with its Sound object.
  if (voice) host_of(m).playing_sounds.emplace_back(voice, o);
  return Value();
}

// stop(): every sound of the target; stop(name): that exported sound.
Value sound_stop(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  // With a name, voices are matched by tag, whichever target started them. An unknown name stops
  // nothing and does not fall through to stopping the whole target.
  if (argc > 0) {
    uint16_t def = host_of(m).stage().movie().exported_id(m.to_string(args[0]));
    if (def) sounds_of(m).mixer().stop_tagged(def);
    return Value();
  }
  sounds_of(m).stop_owned(sound_owner(m, o));
  return Value();
}

// position: milliseconds into the current loop; duration: of the sound.
Value sound_position(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  if (!o) return Value();
  media::VoiceId voice = sound_voice(m, o);
  const media::Mixer& mixer = sounds_of(m).mixer();
  Value last = m.get(o, "__position");
  if (voice && mixer.playing(voice)) {
    double ms = std::round(double(mixer.played_in_loop(voice)) * 1000 / media::kMixRate);
    m.define(o, "__position", Value::number(ms), kDontEnum);
    return Value::number(ms);
  }
  return last.is_number() ? last : Value::number(0);
}

Value sound_duration(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  auto sound = o ? playable(m, o) : nullptr;
  // 88200 frames at a rate of 44100 give 2000 milliseconds. With nothing to play the answer is 0,
  // not undefined.
  return Value::number(sound ? std::round(double(sound->frames()) * 1000 / sound->rate) : 0);
}

Value sound_bytes_loaded(Machine&, Value self, const Value*, int) {
  SoundObject* s = sound_object(self.as_object());
  return Value::number(s ? s->bytes_loaded : 0);
}

Value sound_bytes_total(Machine&, Value self, const Value*, int) {
  SoundObject* s = sound_object(self.as_object());
  return Value::number(s ? s->bytes_total : 0);
}

// The file arrived (or failed): its samples, id3 and onID3, then onLoad.
void sound_file_loaded(Machine& m, Object* o, const display::LoadResult& r) {
  SoundObject* s = sound_object(o);
  if (!s) return;
  s->bytes_loaded = double(r.loaded);
  s->bytes_total = double(r.total < 0 ? r.loaded : r.total);
  bool ok = r.ok();
  if (ok) {
    media::Mp3File file = media::decode_mp3_file({r.body.data(), r.body.size()});
    if (!file.sound.error.empty()) m.report("loadSound " + r.final_url + ": " + file.sound.error);
    // Success depends on having samples, not on the absence of an error, so a file that decodes in
    // part is reported and still played. When there are none, samples from an earlier load stay.
    ok = !file.sound.samples.empty();
    if (ok) s->loaded = std::make_shared<media::DecodedSound>(std::move(file.sound));
    if (!file.tags.empty()) {
      Object* id3 = m.new_object();
      // Tags appear under their raw frame names first, then the known ones again under lower-case
      // names, so a script can use either.
      for (const auto& [frame, text] : file.tags.frames) m.put(id3, frame, m.text(text));
      for (const media::Id3Name& name : media::kId3Names) {
        std::string lower = name.name;  // ActionScript 2 spells "songname"
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (const std::string* text = file.tags.find(name.frame)) m.put(id3, lower, m.text(*text));
      }
      m.put(o, "id3", Value::object(id3));
      m.call_method(o, "onID3", nullptr, 0);
    }
  }
  Value success = Value::boolean(ok);
  m.call_method(o, "onLoad", &success, 1);
  // The flag was set by loadSound and is read after onLoad has run. Passing no arguments starts
  // from the beginning without a loop count; as with any start, an attached sound takes precedence
  // over the file.
  if (ok && m.to_bool(m.get(o, "__streaming"))) sound_start(m, Value::object(o), nullptr, 0);
}

// loadSound(url, isStreaming)
Value sound_load(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!sound_object(o) || argc < 1) return Value();
  display::LoadRequest request;
  request.url = m.to_string(args[0]);
  // Stored before the load starts, because sound_file_loaded reads it when the file arrives.
  m.define(o, "__streaming", Value::boolean(m.to_bool(arg(args, argc, 1))), kDontEnum);
  start_script_load(m, o, std::move(request), sound_file_loaded);
  return Value();
}

// --- Selection ------------------------------------------------------------------

Value selection_get_focus(Machine& m, Value, const Value*, int) {
  // The host holds focus weakly, so a field that has since been destroyed reads as null.
  auto obj = host_of(m).focus.lock();
  if (!obj) return Value::null();
  return m.text(host_of(m).dot_path(obj.get()));
}

// Accepts a path or a clip reference. A value that refers to no display object clears the focus,
// while an object of another kind than a text field is refused with false and the focus stays.
Value selection_set_focus(Machine& m, Value, const Value* args, int argc) {
  Avm1Host& host = host_of(m);
  Value target = arg(args, argc, 0);
  if (target.is_string()) {
    Frame f;
    f.target = f.original_target = m.root;
    target = Value::object(m.resolve_target(f, target.s->view()));
  }
  DisplayObjectRef* ref = Avm1Host::as_ref(target);
  display::DisplayObject* next = ref ? ref->object() : nullptr;
  if (next && next->kind() != display::ObjectKind::EditText) return Value::boolean(false);
  auto previous = host.focus.lock();
  // Focusing the field that already has focus succeeds without any events.
  if (previous.get() == next) return Value::boolean(true);
  Value old_v = previous ? Value::object(host.wrap(previous.get())) : Value::null();
  Value new_v = next ? Value::object(host.wrap(next)) : Value::null();
  // The new focus is in place on both the host and the stage before any handler runs, so a handler
  // calling getFocus sees the new field.
  host.focus = next ? next->weak_from_this() : std::weak_ptr<display::DisplayObject>();
  host.stage().set_focused_text(static_cast<display::EditText*>(next));
  // The field losing focus is told first and is given the new one, then the field gaining it is
  // given the old one. Selection listeners come last and receive both, old before new; null stands
  // for no field.
  if (Object* o = old_v.as_object()) m.call_method(o, "onKillFocus", &new_v, 1);
  if (Object* n = new_v.as_object()) m.call_method(n, "onSetFocus", &old_v, 1);
  Value both[2] = {old_v, new_v};
  if (Object* sel = m.get(m.global, "Selection").as_object()) m.broadcast(sel, "onSetFocus", both, 2);
  return Value::boolean(true);
}

// The selection of the field with the keyboard; -1 without one.
enum class SelectionEnd { Begin, End, Caret };

Value selection_index(Machine& m, SelectionEnd which) {
  display::EditText* field = host_of(m).stage().focused_text();
  if (!field) return Value::number(-1);
  size_t at = which == SelectionEnd::Begin ? field->selection_begin()
              : which == SelectionEnd::End ? field->selection_end() : field->caret();
  return Value::number(double(at));
}

Value selection_get_begin(Machine& m, Value, const Value*, int) { return selection_index(m, SelectionEnd::Begin); }
Value selection_get_end(Machine& m, Value, const Value*, int) { return selection_index(m, SelectionEnd::End); }
Value selection_get_caret(Machine& m, Value, const Value*, int) { return selection_index(m, SelectionEnd::Caret); }

Value selection_set_selection(Machine& m, Value, const Value* args, int argc) {
  if (display::EditText* field = host_of(m).stage().focused_text()) {
    auto position = [&](int i) {
      double v = m.to_number(arg(args, argc, i));
      // NaN and negative positions become 0, and the cap at 1e9 keeps the conversion to size_t in
      // range.
      return std::isnan(v) || v < 0 ? size_t(0) : size_t(std::min(v, 1e9));
    };
    field->set_selection(position(0), position(1));
  }
  return Value();
}

}  // namespace

void install_media(Machine& m, Avm1Host&) {
  Object* sp = m.protos.sound;
  define_class(m, m.global, "Sound", sound_construct, sound_construct, sp);
  m.define_native(sp, "attachSound", sound_attach);
  m.define_native(sp, "setVolume", sound_set_volume);
  m.define_native(sp, "getVolume", sound_get_volume);
  m.define_native(sp, "setPan", sound_set_pan);
  m.define_native(sp, "getPan", sound_get_pan);
  m.define_native(sp, "setTransform", sound_set_transform);
  m.define_native(sp, "getTransform", sound_get_transform);
  m.define_native(sp, "start", sound_start);
  m.define_native(sp, "stop", sound_stop);
  const std::pair<const char*, NativeFn> getters[] = {{"position", sound_position}, {"duration", sound_duration}};
  // Position and duration are getters without a setter, worked out on each read.
  for (auto [name, getter] : getters) {
    Property& p = sp->props().add(m.str(name));
    p.getter = m.new_native(getter);
    p.flags = kDontEnum;
  }
  m.define_native(sp, "loadSound", sound_load);
  m.define_native(sp, "getBytesLoaded", sound_bytes_loaded);
  m.define_native(sp, "getBytesTotal", sound_bytes_total);

  Object* selection = m.new_object();
  make_broadcaster(m, selection);
  m.define_native(selection, "getFocus", selection_get_focus);
  m.define_native(selection, "setFocus", selection_set_focus);
  m.define_native(selection, "getBeginIndex", selection_get_begin);
  m.define_native(selection, "getEndIndex", selection_get_end);
  m.define_native(selection, "getCaretIndex", selection_get_caret);
  m.define_native(selection, "setSelection", selection_set_selection);
  m.define(m.global, "Selection", Value::object(selection), kDontEnum);
}

}  // namespace brelvin::avm1
