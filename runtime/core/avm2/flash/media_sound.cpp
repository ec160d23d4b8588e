// flash.media.Sound and SoundChannel on the stage's mixer. A Sound holds
// decoded samples (an embedded DefineSound) or, with a sampleData listener
// and no samples, generates them: each request asks for 2048 to 8192
// stereo frames, and one that gives fewer is the sound's last.
#include <algorithm>
#include <cmath>

#include "avm2/builtins.h"
#include "avm2/flash/class_support.h"
#include "avm2/flash/media_objects.h"
#include "avm2/flash/net_loading.h"
#include "media/mp3_file.h"
#include "media/sound_extract.h"
#include "swf/definitions.h"

namespace brelvin::avm2 {

namespace {

constexpr size_t kLeastRequest = 2048, kMostRequest = 8192;  // frames a sampleData listener gives
// How far past the next frame a generated sound is fed: the page mixes
// ahead of what is heard by up to this much.
constexpr size_t kFeedAhead = 4096;
// Bounds one call of feed: 8 requests of the least size give 16384 frames, so a queue that stays
// short of the wanted length cannot hold up the frame for good.
constexpr int kRequestsPerFrame = 8;

double frames_to_ms(double frames) { return frames * 1000 / media::kMixRate; }

// The Native tag set here is what sound_of tests before its cast; without it the methods would
// treat the object as no Sound.
Object* alloc_sound(Machine& m, Class*) {
  SoundObj* s = m.alloc<SoundObj>();
  s->otype = OType::Native;
  return s;
}

Object* alloc_channel(Machine& m, Class*) {
  ChannelObj* c = m.alloc<ChannelObj>();
  c->otype = OType::Native;
  return c;
}

SoundObj* sound_of(Value v) { return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<SoundObj*>(v.o) : nullptr; }
ChannelObj* channel_of(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<ChannelObj*>(v.o) : nullptr;
}

Value sound_load(Machine& m, Value self, const Value* a, uint32_t n);

// A class bound to a DefineSound starts with its samples; given a request,
// a Sound loads it.
Value sound_init(Machine& m, Value self, const Value* a, uint32_t n) {
  SoundObj* s = sound_of(self);
  DisplayHost* host = display_host(m);
  if (!s || !host || !host->stage()) return Value();
  const swf::Definition* def = host->symbol_definition(s->cls);
  if (def && def->kind == swf::DefKind::Sound)
    s->sound = host->stage()->sounds().decoded(*static_cast<const swf::SoundDef*>(def));
  if (n > 0 && !a[0].is_nullish()) return sound_load(m, self, a, n);
  return Value();
}

// Counted at the sound's own rate and rounded: 10000 frames at 22050 Hz last 453.5 ms and give
// 454. Zero while there are no samples.
double sound_length_ms(const SoundObj* s) {
  return s->sound ? std::round(double(s->sound->frames()) * 1000 / s->sound->rate) : 0;
}

Value sound_length(Machine&, Value self, const Value*, uint32_t) {
  SoundObj* s = sound_of(self);
  return Value::number(s ? sound_length_ms(s) : 0);
}

// bytesLoaded and bytesTotal: the loading service writes them as it loads.
Value sound_bytes_get(Machine& m, Value self, const Value*, uint32_t) {
  SoundObj* s = sound_of(self);
  if (!s) return Value::number(0);
  return Value::number(m.current_native()->native_data ? s->bytes_total : s->bytes_loaded);
}

// start_load writes these through set_public as chunks arrive, since sound_load gives it no
// on_progress hook; this setter carries the counts into the SoundObj.
Value sound_bytes_set(Machine& m, Value self, const Value* a, uint32_t n) {
  if (SoundObj* s = sound_of(self)) (m.current_native()->native_data ? s->bytes_total : s->bytes_loaded) = m.to_number(arg(a, n, 0));
  return Value();
}

Value sound_id3(Machine&, Value self, const Value*, uint32_t) {
  SoundObj* s = sound_of(self);
  return s && s->id3.is_object() ? s->id3 : Value::null();
}

Value new_channel(Machine& m) {
  return Value::object(m.instantiate(m.find_class("flash.media.SoundChannel")));
}

// Starts a channel's voice on the sound's samples.
void start_voice(Machine& m, display::Sounds& sounds, SoundObj* s, ChannelObj* c) {
  media::VoiceOptions options;
  // The start is counted in the sound's own frames: 1500 ms at 22050 Hz is frame 33075. A start
  // past the end is held to the frame count before the cast.
  double start_frame = c->start_ms * s->sound->rate / 1000;
  options.in_point = uint32_t(std::min(start_frame, double(s->sound->frames())));
  options.loops = c->loops;
  c->voice = sounds.play(nullptr, s->sound, options, c->transform);
  // Kept now because run_sounds reports it as the position once the voice is gone. A channel joins
  // the registry only if it got a voice.
  c->end_ms = sound_length_ms(s);
  if (c->voice) sound_registry(m)->playing.push_back(c);
}

// play(startTime in ms, loops, transform): a channel, or null when the
// sound has nothing to play.
Value sound_play(Machine& m, Value self, const Value* a, uint32_t n) {
  SoundObj* s = sound_of(self);
  display::Sounds* sounds = stage_sounds(m);
  if (!s || !sounds) return Value::null();
  Value cv = new_channel(m);
  ChannelObj* c = channel_of(cv);
  c->transform = sound_transform_of(m, arg(a, n, 2));
  c->start_ms = c->position_ms = std::max(0.0, number_arg(m, a, n, 0, 0));
  c->loops = uint32_t(std::clamp(number_arg(m, a, n, 1, 0), 0.0, 65535.0));
  if (s->sound) {
    start_voice(m, *sounds, s, c);
  } else if (s->loading) {
    // No voice exists yet, so the channel is returned here, before the voice test at the end would
    // turn it into null. sound_loaded starts it later.
    s->waiting.push_back(c);
    return cv;
  } else if (s->listens(m.intern("sampleData"))) {
    // No samples are asked for here; run_sounds does that through feed. A set source marks the
    // channel as generated there and in channel_position.
    c->voice = sounds->open_generated(c->transform);
    c->source = s;
    if (c->voice) sound_registry(m)->playing.push_back(c);
  }
  return c->voice ? cv : Value::null();
}

// The loaded file decoded: its ID3 tags (with an id3 event), then complete,
// and the channels played while it loaded start.
void sound_loaded(Machine& m, Value self, const display::LoadResult& r) {
  SoundObj* s = sound_of(self);
  display::Sounds* sounds = stage_sounds(m);
  if (!s || !sounds) return;
  // Cleared before any event fires, so a listener that reads isBuffering or calls play sees the
  // load as over.
  s->loading = false;
  media::Mp3File file = media::decode_mp3_file({r.body.data(), r.body.size()});
  if (!file.sound.error.empty()) m.warn_once("Sound.load " + r.final_url + ": " + file.sound.error);
  if (!file.sound.samples.empty()) s->sound = std::make_shared<media::DecodedSound>(std::move(file.sound));
  if (!file.tags.empty()) {
    Value info = Value::object(m.instantiate(m.find_class("flash.media.ID3Info")));
    for (const auto& [frame, text] : file.tags.frames) m.set_public(info, frame, Value::string(m.str(std::string_view(text))));
    for (const media::Id3Name& name : media::kId3Names)
      if (const std::string* text = file.tags.find(name.frame)) m.set_public(info, name.name, Value::string(m.str(std::string_view(*text))));
    s->id3 = info;
    fire(m, self, new_event(m, "flash.events.Event", m.intern("id3"), false));
  }
  fire(m, self, new_event(m, "flash.events.Event", m.intern("complete"), false));
  // Channels that waited start after the complete listeners have run. The list is swapped out
  // first, so a later load begins with no old channels. If the Sound has no samples, they stay
  // without a voice.
  std::vector<ChannelObj*> waiting;
  waiting.swap(s->waiting);
  for (ChannelObj* c : waiting)
    if (s->sound) start_voice(m, *sounds, s, c);
}

// load(request): an MP3 file through the loading service, with open,
// progress, id3, complete or ioError.
Value sound_load(Machine& m, Value self, const Value* a, uint32_t n) {
  SoundObj* s = sound_of(self);
  if (!s) return Value();
  display::LoadRequest request;
  if (!request_from(m, arg(a, n, 0), request)) return Value();
  s->loading = true;
  LoadEvents events;
  Machine* mp = &m;
  // Because on_complete is given, start_load leaves the complete event to sound_loaded, which
  // fires it once the samples are in place. The Sound stays alive meanwhile through start_load's
  // in-flight table.
  events.on_complete = [mp, self](const display::LoadResult& r) { sound_loaded(*mp, self, r); };
  // Runs before start_load fires the error event, so listeners find the Sound no longer loading.
  // Channels still waiting are let go without a voice.
  events.on_failed = [self](const display::LoadResult&) {
    if (SoundObj* failed = sound_of(self)) {
      failed->loading = false;
      failed->waiting.clear();
    }
  };
  uint32_t id = start_load(m, self, std::move(request), std::move(events));
  if (id) remember_load(m, self, id);
  else s->loading = false;
  return Value();
}

// extract(target, length, startPosition): up to `length` frames of the
// sound at 44.1 kHz stereo as floats into target; -1 (the default) goes on
// where the last extract ended. Returns the frames written.
Value sound_extract(Machine& m, Value self, const Value* a, uint32_t n) {
  SoundObj* s = sound_of(self);
  Value target = arg(a, n, 0);
  if (!bytearray_bytes(target)) return m.throw_error(ErrorCode::NullParameter, {"target"});
  double length = number_arg(m, a, n, 1, 0), start = number_arg(m, a, n, 2, -1);
  // Written as a negated test so that a NaN length also returns 0.
  if (!s || !s->sound || !(length >= 1)) return Value::number(0);
  // A negative or NaN start goes on from extract_next. The caps, 1e15 here and 1e9 for the length,
  // keep the integer casts in range.
  uint64_t from = start >= 0 ? uint64_t(std::min(start, 1e15)) : s->extract_next;
  std::vector<float> floats;
  size_t got = media::extract_at_mix_rate(*s->sound, from, size_t(std::min(length, 1e9)), floats);
  bytearray_write_floats(target, floats.data(), floats.size());
  // An explicit start moves the mark too: 1000 frames got from 5000 make the next default call
  // read from 6000.
  s->extract_next = from + got;
  return Value::number(double(got));
}

// --- SoundChannel ---

Value channel_position_get(Machine& m, Value self, const Value*, uint32_t) {
  ChannelObj* c = channel_of(self);
  return Value::number(c ? channel_position(m, c) : 0);
}

Value channel_peak(Machine& m, Value self, const Value*, uint32_t) {
  ChannelObj* c = channel_of(self);
  display::Sounds* sounds = stage_sounds(m);
  float left = 0, right = 0;
  if (c && sounds && c->voice) sounds->mixer().peaks(c->voice, left, right);
  return Value::number(m.current_native()->native_data ? right : left);
}

Value channel_transform_get(Machine& m, Value self, const Value*, uint32_t) {
  ChannelObj* c = channel_of(self);
  return sound_transform_object(m, c ? c->transform : display::SoundTransform{});
}

Value channel_transform_set(Machine& m, Value self, const Value* a, uint32_t n) {
  ChannelObj* c = channel_of(self);
  if (!c) return Value();
  // Stored even without a voice, so a channel waiting for its load starts with it when start_voice
  // passes it on.
  c->transform = sound_transform_of(m, arg(a, n, 0));
  if (display::Sounds* sounds = stage_sounds(m); sounds && c->voice) sounds->set_voice_transform(c->voice, c->transform);
  return Value();
}

// A voice of 0 is what the other methods read as not playing. Callers must be done with the voice
// first, since its id is lost here.
void forget_channel(Machine& m, ChannelObj* c) {
  auto& playing = sound_registry(m)->playing;
  playing.erase(std::remove(playing.begin(), playing.end(), c), playing.end());
  c->voice = 0;
}

Value channel_stop(Machine& m, Value self, const Value*, uint32_t) {
  ChannelObj* c = channel_of(self);
  display::Sounds* sounds = stage_sounds(m);
  if (!c || !sounds || !c->voice) return Value();
  // Called for its effect: it stores the current position, which stays readable afterwards. It
  // needs the voice, so it comes before stop and forget_channel.
  channel_position(m, c);
  sounds->mixer().stop(c->voice);
  forget_channel(m, c);
  return Value();
}

// Asks a generated sound for samples until the mix has enough beyond the
// next frame.
void feed(Machine& m, display::Sounds& sounds, ChannelObj* c, size_t wanted) {
  media::Mixer& mixer = sounds.mixer();
  std::vector<int16_t> samples;
  // With 5933 frames wanted and none queued, a listener giving 2048 is asked three times (2048,
  // 4096, 6144), one giving 8192 once.
  for (int request = 0; request < kRequestsPerFrame && !c->feed_ended && mixer.queued(c->voice) < wanted; ++request) {
    EventObj* e = new_event(m, "flash.events.SampleDataEvent", m.intern("sampleData"), false);
    Value ev = Value::object(e);
    Value data = m.construct(Value::object(m.builtin(Builtin::ByteArray)), nullptr, 0);
    m.set_public(ev, "data", data);
    m.set_public(ev, "position", Value::number(double(c->fed)));
    dispatch_event(m, Value::object(c->source), e);
    if (m.thrown()) return;
    std::vector<float> floats = bytearray_floats(data);
    size_t frames = floats.size() / 2;
    if (frames > kMostRequest) {
      m.warn_once("sampleData: more than 8192 samples in one request; the rest is dropped");
      frames = kMostRequest;
    }
    // Two floats make one stereo frame. Clamping before scaling keeps values within int16_t: 1.0
    // gives 32767 and -1.0 gives -32767.
    samples.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i)
      samples[i] = int16_t(std::lrint(std::clamp(floats[i], -1.0f, 1.0f) * 32767.0f));
    mixer.feed(c->voice, samples);
    c->fed += frames;
    // An empty answer lands here too. Whatever was given is already queued; the stream is then
    // closed and feed_ended stops further requests.
    if (frames < kLeastRequest) {
      mixer.end_stream(c->voice);
      c->feed_ended = true;
    }
  }
}

}  // namespace

display::Sounds* stage_sounds(Machine& m) {
  DisplayHost* host = display_host(m);
  return host && host->stage() ? &host->stage()->sounds() : nullptr;
}

// Dereferences the host without a test: calls in this file come after stage_sounds returned
// non-null, which proves there is one.
SoundRegistry* sound_registry(Machine& m) { return display_host(m)->sound_registry(); }

double channel_position(Machine& m, ChannelObj* c) {
  display::Sounds* sounds = stage_sounds(m);
  if (sounds && c->voice && sounds->mixer().playing(c->voice)) {
    const media::Mixer& mixer = sounds->mixer();
    // A generated sound counts all frames played. Otherwise the position falls back at each loop:
    // started at 500 ms and 250 ms into a loop, it reads 750.
    c->position_ms = c->source ? frames_to_ms(double(mixer.played(c->voice)))
                               : c->start_ms + frames_to_ms(double(mixer.played_in_loop(c->voice)));
  }
  return c->position_ms;
}

void run_sounds(Machine& m, SoundRegistry& registry) {
  display::Sounds* sounds = stage_sounds(m);
  if (!sounds) return;
  std::vector<ChannelObj*> playing = registry.playing;  // listeners may stop channels
  // One frame's worth of samples plus the margin: at 44100 Hz and 24 frames a second, 1837 + 4096
  // = 5933.
  size_t wanted = size_t(media::kMixRate / display_host(m)->stage()->frame_rate()) + kFeedAhead;
  for (ChannelObj* c : playing) {
    // A listener earlier in this pass may have stopped this channel, which set its voice to 0.
    if (!c->voice) continue;
    if (sounds->mixer().playing(c->voice)) {
      if (c->source) feed(m, *sounds, c, wanted);
      if (m.thrown()) return;
      continue;
    }
    // Asked while the voice id is still known, since forget_channel zeroes it.
    bool complete = sounds->finished(c->voice);
    forget_channel(m, c);
    if (!complete) continue;
    // Set before the event so that a soundComplete listener reads the final position: all frames
    // given, or the sound's length.
    c->position_ms = c->source ? frames_to_ms(double(c->fed)) : c->end_ms;
    dispatch_event(m, Value::object(c), new_event(m, "flash.events.Event", m.intern("soundComplete"), false));
    if (m.thrown()) return;
  }
}

void install_sound(Machine& m) {
  Class* dispatcher = m.find_class("flash.events.EventDispatcher");
  Class* channel = m.define_class("flash.media", "SoundChannel", dispatcher, alloc_channel);
  declare_members(m, channel, {
      Member::getter("position", channel_position_get),
      Member::getter("leftPeak", channel_peak, 0),
      Member::getter("rightPeak", channel_peak, 1),
      Member::property("soundTransform", channel_transform_get, channel_transform_set),
      Member::method("stop", channel_stop),
  });
  Class* sound = m.define_class("flash.media", "Sound", dispatcher, alloc_sound);
  sound->native_init = sound_init;
  declare_members(m, sound, {
      Member::method("play", sound_play),
      Member::method("extract", sound_extract),
      Member::method("load", sound_load),
      Member::getter("length", sound_length),
      Member::property("bytesLoaded", sound_bytes_get, sound_bytes_set, 0),
      Member::property("bytesTotal", sound_bytes_get, sound_bytes_set, 1),
      Member::getter("id3", sound_id3),
      Member::getter("isBuffering", [](Machine& m, Value self, const Value*, uint32_t) {
        SoundObj* s = sound_of(self);
        return Value::boolean(s && s->loading);
      }),
  });
  // sound_loaded finds this class by name to hold the tags.
  m.define_class("flash.media", "ID3Info", m.builtin(Builtin::Object));
}

}  // namespace brelvin::avm2
