/*
 * Plays the tags of a clip's frames onto its list of children. Moving forward runs each frame
 * between in order, changing the children tag by tag. Moving back cannot undo tags, so the state
 * at the target is worked out from the first frame on and the children are then matched to it.
 * Either way, frame actions and sounds come from the frame landed on, not from those passed. Frame
 * numbers on the clip start at 1, while indexes into the frame list start at 0.
 */
#include "display/timeline.h"

#include <map>

#include "display/movie_clip.h"
#include "display/stage.h"
#include "base/reader.h"
#include "swf/place_object.h"
#include "swf/sound_parser.h"
#include "swf/tag_codes.h"

namespace brelvin::display {
namespace {

// Fields the tag does not carry are left as they are. A locked transform keeps its matrix and
// colour transform against the timeline, while the other fields still apply.
void apply_placement(DisplayObject& obj, const swf::PlaceObject& p) {
  if (!obj.transform_locked()) {
    if (p.has_matrix) obj.set_matrix(p.matrix);
    if (p.has_cxform) obj.set_color_transform(p.cxform);
  }
  if (p.has_ratio) obj.set_ratio(p.ratio);
  if (p.has_name) obj.set_name(p.name);
  if (p.has_clip_depth) obj.set_clip_depth(p.clip_depth);
  if (p.has_blend) obj.set_blend_mode(p.blend);
  if (p.has_visible) obj.set_visible(p.visible);
  if (p.has_filters) obj.set_filters(p.filters);
  if (p.has_cache) obj.set_cache_as_bitmap(p.cache_as_bitmap);
  if (p.has_background) obj.set_opaque_background(p.background);
}

// Makes and places a new object for a placement; nothing when the id names
// nothing displayable.
void place_new(MovieClip& clip, const swf::PlaceObject& p, uint32_t frame_index) {
  Stage* stage = clip.stage();
  if (!stage) return;
  ObjectPtr obj = stage->instantiate(clip.movie_ptr(), p.character_id);
  if (!obj) return;
  // This mark and the frame let rebuild() tell timeline children from others and recognise a
  // placement it may keep.
  obj->set_placed_by_timeline(true);
  obj->set_placed_frame(frame_index);
  // Name, matrix and the rest are set before the object joins the clip, so object_created() is
  // told of it fully placed.
  apply_placement(*obj, p);
  obj->clip_actions = p.clip_actions;
  clip.place_at_depth(obj, p.depth);
  stage->object_created(*obj);
}

// Folds a later placement into an earlier one: fields it carries win, the others stay. The
// character, depth and clip actions are not touched, so a change of character is left to the
// caller.
void merge(swf::PlaceObject& into, const swf::PlaceObject& p) {
  if (p.has_matrix) into.has_matrix = true, into.matrix = p.matrix;
  if (p.has_cxform) into.has_cxform = true, into.cxform = p.cxform;
  if (p.has_ratio) into.has_ratio = true, into.ratio = p.ratio;
  if (p.has_name) into.has_name = true, into.name = p.name;
  if (p.has_clip_depth) into.has_clip_depth = true, into.clip_depth = p.clip_depth;
  if (p.has_filters) into.has_filters = true, into.filters = p.filters;
  if (p.has_blend) into.has_blend = true, into.blend = p.blend;
  if (p.has_visible) into.has_visible = true, into.visible = p.visible;
  if (p.has_cache) into.has_cache = true, into.cache_as_bitmap = p.cache_as_bitmap;
  if (p.has_background) into.has_background = true, into.background = p.background;
}

const swf::SoundDef* sound_def(const swf::Movie& movie, uint16_t id) {
  const swf::Definition* def = movie.find(id);
  // The check of the kind is what makes the cast valid. An unknown id and a definition of another
  // kind both give null.
  return def && def->kind == swf::DefKind::Sound ? static_cast<const swf::SoundDef*>(def) : nullptr;
}

// The sound tags of a frame the clip enters (not of frames a jump passes).
void run_sound_tags(MovieClip& clip, const swf::Frame& frame) {
  Stage* stage = clip.stage();
  if (!stage) return;
  const swf::Movie& movie = clip.movie();
  for (const swf::Tag& tag : frame.tags) {
    Reader r(tag.body);
    switch (swf::TagCode(tag.code)) {
      case swf::TagCode::StartSound:
      case swf::TagCode::StartSound2: {
        uint16_t id = 0;
        if (swf::TagCode(tag.code) == swf::TagCode::StartSound) {
          id = r.u16();
        } else {
          // StartSound2 names its sound by class where StartSound has an id. The name must be read
          // first, as the sound info follows it in the tag.
          std::string_view name = r.string();
          for (const auto& [symbol, class_name] : movie.symbol_classes)
            if (class_name == name) id = symbol;
        }
        swf::SoundInfo info = swf::read_sound_info(r);
        if (const swf::SoundDef* def = sound_def(movie, id)) stage->sounds().start(&clip, *def, info);
        break;
      }
      case swf::TagCode::SoundStreamHead:
      case swf::TagCode::SoundStreamHead2:
        stage->sounds().stream_head(&clip, swf::read_stream_head(r));
        break;
      case swf::TagCode::SoundStreamBlock:
        stage->sounds().stream_block(&clip, tag.body);
        break;
      default:
        break;
    }
  }
}

}  // namespace

// Applies one frame, by its index from 0, on top of the children as they stand, so the frames
// before it must have been run already. With queue_actions false, the frame's DoAction and sound
// tags are passed over while its placements and removals still happen.
void Timeline::run_frame(MovieClip& clip, uint32_t index, bool queue_actions) {
  const swf::Timeline* tl = clip.timeline();
  if (!tl || index >= tl->frames.size()) return;
  Stage* stage = clip.stage();
  uint8_t version = clip.movie().header().version;
  // The root's script tags (DoABC, SymbolClass, DoInitAction) of every frame
  // it passes, the first time, before the frame's objects exist.
  if (stage && clip.is_movie_root()) stage->enter_root_frame(clip, index);
  // A frame's own actions go before those of the clips it places, whose
  // first frames queue theirs while being built.
  if (queue_actions && stage)
    for (const swf::Tag& tag : tl->frames[index].tags)
      if (swf::TagCode(tag.code) == swf::TagCode::DoAction) stage->queue_actions(clip, tag.body);
  for (const swf::Tag& tag : tl->frames[index].tags) {
    switch (swf::TagCode(tag.code)) {
      case swf::TagCode::PlaceObject:
      case swf::TagCode::PlaceObject2:
      case swf::TagCode::PlaceObject3: {
        swf::PlaceObject p;
        std::string error;
        // A tag that cannot be parsed is reported and skipped, and the rest of the frame still
        // runs.
        if (!swf::parse_place_object(tag, version, p, error)) {
          if (stage) stage->warn(error);
          break;
        }
        DisplayObject* existing = clip.child_at_depth(p.depth);
        if (p.move && existing) {
          // A move naming the character already there is a plain change and keeps the object with
          // its state. A different character needs a new object.
          if (p.has_character && p.character_id != existing->character_id()) {
            // Replacing the character keeps the placement of the old one.
            swf::PlaceObject full = p;
            // A tag that carries just a new character and a ratio gives a new object with the old
            // one's matrix, colour transform, name and clip depth.
            if (!p.has_matrix) full.has_matrix = true, full.matrix = existing->matrix();
            if (!p.has_cxform) full.has_cxform = true, full.cxform = existing->color_transform();
            if (!p.has_name && !existing->name().empty()) full.has_name = true, full.name = existing->name();
            if (!p.has_clip_depth && existing->clip_depth()) full.has_clip_depth = true, full.clip_depth = uint16_t(existing->clip_depth());
            place_new(clip, full, index);
          } else {
            apply_placement(*existing, p);
          }
        } else if (p.has_character && !p.move) {
          place_new(clip, p, index);
        } else if (p.has_character) {
          place_new(clip, p, index);  // a move onto an empty depth places anew
        }
        break;
      }
      case swf::TagCode::RemoveObject:
      case swf::TagCode::RemoveObject2: {
        swf::RemoveObject r;
        if (swf::parse_remove_object(tag, r))
          if (DisplayObject* obj = clip.child_at_depth(r.depth)) clip.remove_child(obj);
        break;
      }
      default:
        break;
    }
  }
  if (queue_actions) run_sound_tags(clip, tl->frames[index]);
}

// Works in two passes: first the tags of frames 0 to target are folded into one slot per depth
// without touching the clip, then the children are brought into line with the slots. Objects that
// are in both survive and keep their own state.
void Timeline::rebuild(MovieClip& clip, uint32_t target) {
  struct Slot {
    swf::PlaceObject state;
    // The frame that put the present character at this depth. Plain moves do not change it.
    uint32_t frame = 0;
  };
  const swf::Timeline* tl = clip.timeline();
  std::map<int, Slot> slots;
  uint8_t version = clip.movie().header().version;
  for (uint32_t f = 0; f <= target && f < tl->frames.size(); ++f) {
    for (const swf::Tag& tag : tl->frames[f].tags) {
      auto code = swf::TagCode(tag.code);
      if (code == swf::TagCode::PlaceObject || code == swf::TagCode::PlaceObject2 ||
          code == swf::TagCode::PlaceObject3) {
        swf::PlaceObject p;
        std::string error;
        if (!swf::parse_place_object(tag, version, p, error)) continue;
        auto it = slots.find(p.depth);
        // A character placed at index 0 and moved at index 4 keeps frame 0, while swapping it for
        // another at index 6 sets the frame to 6.
        if (p.move && it != slots.end()) {
          if (p.has_character && p.character_id != it->second.state.character_id) {
            it->second.state.character_id = p.character_id;
            it->second.frame = f;
          }
          merge(it->second.state, p);
        } else if (p.has_character) {
          // A placement that is not a move replaces the slot whole, so nothing of the earlier
          // state leaks in. A move with a character onto an empty depth starts a slot too, as in
          // run_frame().
          slots[p.depth] = Slot{p, f};
        }
      } else if (code == swf::TagCode::RemoveObject || code == swf::TagCode::RemoveObject2) {
        swf::RemoveObject r;
        if (swf::parse_remove_object(tag, r)) slots.erase(r.depth);
      }
    }
  }
  // Keep the objects that are still the same placement; drop the rest.
  for (size_t i = clip.num_children(); i-- > 0;) {
    // Counting down keeps the indexes of the children still to be visited right when one is
    // removed.
    DisplayObject* child = clip.child_at(i);
    if (!child || !child->placed_by_timeline()) continue;
    // The same character at the same depth is not enough. If it was placed at index 2, removed and
    // placed again at index 8, going back from index 10 to 4 drops the later object, and the loop
    // below makes a new one for frame 2.
    auto it = slots.find(child->depth());
    if (it == slots.end() || it->second.state.character_id != child->character_id() ||
        it->second.frame != child->placed_frame()) {
      clip.remove_child(child);
    } else {
      apply_placement(*child, it->second.state);
    }
  }
  // Fills the depths left empty, in rising order. A depth still taken, whether by a kept object or
  // by one the timeline did not place, is left alone.
  for (auto& [depth, slot] : slots) {
    if (clip.child_at_depth(depth)) continue;
    slot.state.depth = uint16_t(depth);
    slot.state.move = false;
    // The slot's own frame is passed, not the target, so that a later rebuild() finds the same
    // frame and keeps the object.
    place_new(clip, slot.state, slot.frame);
  }
  Stage* stage = clip.stage();
  // Actions and sounds come last, when the children already stand as the target frame wants them.
  if (stage && target < tl->frames.size()) {
    for (const swf::Tag& tag : tl->frames[target].tags)
      if (swf::TagCode(tag.code) == swf::TagCode::DoAction) stage->queue_actions(clip, tag.body);
    run_sound_tags(clip, tl->frames[target]);
  }
}

// Past the last frame the clip starts over: from 10 of 10, next is 11 and becomes 1, which
// goto_frame() sees as a step back and handles through rebuild().
void Timeline::advance(MovieClip& clip) {
  uint32_t total = clip.total_frames();
  if (total == 0) return;
  uint32_t next = clip.current_frame_ + 1;
  if (next > total) {
    if (total == 1) return;  // a one-frame clip stays as it is
    next = 1;
  }
  goto_frame(clip, next);
}

// The number is brought into 1 to total. Going to the frame the clip is already on does nothing,
// so its actions are not queued again.
void Timeline::goto_frame(MovieClip& clip, uint32_t frame) {
  uint32_t total = clip.total_frames();
  if (total == 0) return;
  if (frame < 1) frame = 1;
  if (frame > total) frame = total;
  uint32_t current = clip.current_frame_;
  if (frame == current) return;
  // A jump cuts the stream sound; the new frame's block starts it again.
  if (frame != current + 1 && clip.stage()) clip.stage()->sounds().stop_stream(&clip);
  if (frame > current) {
    // From frame 3 to 6 this runs indexes 3, 4 and 5, and the last alone queues actions and plays
    // sounds.
    for (uint32_t f = current + 1; f <= frame; ++f) run_frame(clip, f - 1, f == frame);
  } else {
    rebuild(clip, frame - 1);
  }
  // Set after the frames have run, so code called from them still sees the old frame number.
  clip.current_frame_ = frame;
  clip.frame_changed_ = true;
}

}  // namespace brelvin::display
