// flash.display.MovieClip: the timeline seen from scripts (frames, labels,
// playing, and the frame scripts a compiler attaches).
#include <algorithm>
#include <cmath>

#include "avm2/flash/class_support.h"
#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::MovieClip;

namespace {

// Exposes a display-list clip to scripts as flash.display.MovieClip. install_movie_clip registers
// the natives; the five frame getters share frame_get, which picks its answer from the number
// stored with the running native, and both goto methods end in go_to. These functions first
// resolve self to a clip, and the playback ones do nothing when there is none. Frame scripts take
// another path: add_frame_script keeps them on the script wrapper, in a map keyed by frame number.
enum FrameField { kCurrentFrame, kTotalFrames, kFramesLoaded, kIsPlaying, kCurrentLabel };

Value frame_get(Machine& m, Value self, const Value*, uint32_t) {
  MovieClip* c = clip_of(self);
  if (!c) return Value::integer(1);
  switch (static_cast<FrameField>(m.current_native()->native_data)) {
    // A counter still at 0 is reported as frame 1, because script frame numbers start at 1.
    case kCurrentFrame: return Value::integer(static_cast<int32_t>(std::max<uint32_t>(c->current_frame(), 1)));
    case kTotalFrames: return Value::integer(static_cast<int32_t>(c->total_frames()));
    case kFramesLoaded: return Value::integer(static_cast<int32_t>(c->frames_loaded()));
    case kIsPlaying: return Value::boolean(c->playing());
    case kCurrentLabel: break;
  }
  std::string_view label = c->current_label();
  return label.empty() ? Value::null() : Value::string(m.str(label));
}

Value play(Machine&, Value self, const Value*, uint32_t) {
  if (MovieClip* c = clip_of(self)) c->play();
  return Value();
}
Value stop(Machine&, Value self, const Value*, uint32_t) {
  if (MovieClip* c = clip_of(self)) c->stop();
  return Value();
}
Value next_frame(Machine&, Value self, const Value*, uint32_t) {
  if (MovieClip* c = clip_of(self)) c->next_frame();
  return Value();
}
Value prev_frame(Machine&, Value self, const Value*, uint32_t) {
  if (MovieClip* c = clip_of(self)) c->prev_frame();
  return Value();
}

enum class AfterGoto { Stop, Play };

// A frame given as a number, a numeric string or a label.
Value go_to(Machine& m, Value self, Value frame, AfterGoto after) {
  MovieClip* c = clip_of(self);
  if (!c) return Value();
  bool and_play = after == AfterGoto::Play;
  if (frame.is_string()) {
    uint32_t index;
    // The number reading is tried first, so text that parse_index accepts is taken as a frame
    // number even if a label has the same text. Other text is looked up as a label, and an unknown
    // one throws to the script.
    if (parse_index(frame.s->text(), index)) c->goto_frame(index, and_play);
    else if (!c->goto_label(utf16_to_utf8(frame.s->text()), and_play))
      return m.throw_error(ErrorCode::FrameLabelNotFound, {utf16_to_utf8(frame.s->text())});
  } else {
    double d = m.to_number(frame);
    // Raising to 1.0 comes before the unsigned conversion, so 0 and -3 both go to frame 1, while
    // values too large for uint32_t are clamped. NaN, for example from undefined, leaves the clip
    // where it is.
    if (!std::isnan(d)) c->goto_frame(saturate<uint32_t>(std::max(1.0, d)), and_play);
  }
  return Value();
}
Value goto_and_stop(Machine& m, Value self, const Value* a, uint32_t n) { return go_to(m, self, arg(a, n, 0), AfterGoto::Stop); }
Value goto_and_play(Machine& m, Value self, const Value* a, uint32_t n) { return go_to(m, self, arg(a, n, 0), AfterGoto::Play); }

// addFrameScript(frame0, fn0, frame1, fn1 …): frames count from 0 here.
Value add_frame_script(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObj* d = display_object_of(self);
  if (!d) return Value();
  // Arguments are read in pairs; a last frame number with no function after it is ignored.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    // Scripts count from 0 but the map's keys count from 1, so addFrameScript(0, f) stores f under
    // 1. Null or undefined in place of the function removes that frame's entry, and a repeated
    // frame replaces the earlier one.
    uint32_t frame = m.to_uint32(a[i]) + 1;
    if (a[i + 1].is_nullish()) d->frame_scripts.erase(frame);
    else d->frame_scripts[frame] = a[i + 1];
  }
  return Value();
}

}  // namespace

void install_movie_clip(Machine& m) {
  // The base is looked up by name, so flash.display.Sprite has to be defined before this runs.
  Class* clip = m.define_class("flash.display", "MovieClip", m.find_class("flash.display.Sprite"));
  declare_members(m, clip, {
      Member::getter("currentFrame", frame_get, kCurrentFrame),
      Member::getter("totalFrames", frame_get, kTotalFrames),
      Member::getter("framesLoaded", frame_get, kFramesLoaded),
      Member::getter("isPlaying", frame_get, kIsPlaying),
      Member::getter("currentLabel", frame_get, kCurrentLabel),
      Member::method("play", play),
      Member::method("stop", stop),
      Member::method("nextFrame", next_frame),
      Member::method("prevFrame", prev_frame),
      Member::method("gotoAndStop", goto_and_stop),
      Member::method("gotoAndPlay", goto_and_play),
      Member::method("addFrameScript", add_frame_script),
      Member::stored("enabled", Member::Default::True),
  });
}

}  // namespace brelvin::avm2
