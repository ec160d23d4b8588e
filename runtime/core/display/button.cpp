/*
 * Turns a button's state into the list of objects it shows. A button with a definition
 * instantiates its records through the stage: build makes the hit area once, and set_state then
 * makes fresh children for each change of state. A scripted button picks from parts_ instead, and
 * the first set_part switches a button over to that mode permanently. build needs the stage, and
 * the movie where one is used, to be set beforehand.
 */
#include "display/button.h"

#include "display/movie_clip.h"
#include "display/stage.h"

namespace brelvin::display {

Button::Button(const swf::ButtonDef& def) : DisplayObject(ObjectKind::Button), def_(def) {}

namespace {
// def_ is a reference, so a button built by a script needs a definition that outlives it; a
// function-local static does.
const swf::ButtonDef& no_definition() {
  static const swf::ButtonDef empty;
  return empty;
}
}  // namespace

Button::Button() : DisplayObject(ObjectKind::Button), def_(no_definition()), scripted_(true) {}

std::vector<ObjectPtr> Button::part_list(Part p) const {
  const ObjectPtr& o = parts_[size_t(p)];
  return o ? std::vector<ObjectPtr>{o} : std::vector<ObjectPtr>{};
}

void Button::set_part(Part p, ObjectPtr object) {
  if (!scripted_) {
    // A timeline button taken over by a script keeps what its records show
    // in the other parts.
    scripted_ = true;
    parts_[size_t(Part::Hit)] = hit_area_.empty() ? nullptr : hit_area_.front();
    Part shown = state_ == State::Up ? Part::Up : state_ == State::Over ? Part::Over : Part::Down;
    if (!children_.empty()) parts_[size_t(shown)] = children_.front();
  }
  // Stored after the parts are seeded above, so the new object wins when it replaces the hit area
  // or the state now showing.
  parts_[size_t(p)] = std::move(object);
  hit_area_ = part_list(Part::Hit);
  children_ = part_list(state_ == State::Up ? Part::Up : state_ == State::Over ? Part::Over : Part::Down);
  invalidate();
}

std::vector<ObjectPtr> Button::make_children(bool (*in_state)(const swf::ButtonRecord&)) {
  std::vector<ObjectPtr> out;
  Stage* s = stage();
  if (!s) return out;
  for (const swf::ButtonRecord& rec : def_.records) {
    if (!in_state(rec)) continue;
    if (rec.character_id == character_id()) continue;  // a button inside itself
    ObjectPtr obj = movie_ ? s->instantiate(movie_, rec.character_id) : s->instantiate(rec.character_id);
    if (!obj) continue;
    obj->set_matrix(rec.matrix);
    obj->set_color_transform(rec.cxform);
    obj->set_blend_mode(rec.blend);
    obj->set_filters(rec.filters);
    // Depth is kept for ordering; the children have no parent clip.
    obj->depth_ = rec.depth;
    if (obj->kind() == ObjectKind::MovieClip) static_cast<MovieClip&>(*obj).set_in_button(true);
    out.push_back(obj);
  }
  // Lowest depth first, and stable: records at depths 3, 1, 3 come out as 1, 3, 3 with the earlier
  // 3 still ahead.
  std::stable_sort(out.begin(), out.end(), [](const ObjectPtr& a, const ObjectPtr& b) { return a->depth() < b->depth(); });
  return out;
}

void Button::build() {
  if (scripted_) return;
  hit_area_ = make_children([](const swf::ButtonRecord& r) { return r.hit; });
  // set_state returns early for an unchanged state that has children, so a repeated build would
  // keep the old ones. Down to Up also matches none of the sound pairs, so the rebuild is silent.
  state_ = State::Down;  // forces the rebuild below
  set_state(State::Up);
}

void Button::set_state(State state) {
  if (state == state_ && !children_.empty()) return;
  // The state sounds: over→up, up→over, over→down, down→over.
  int sound = state_ == State::Over && state == State::Up     ? 0
              : state_ == State::Up && state == State::Over   ? 1
              : state_ == State::Over && state == State::Down ? 2
              : state_ == State::Down && state == State::Over ? 3
                                                              : -1;
  // children_ still holds the outgoing state's objects here, so nothing sounds when that state
  // showed nothing.
  if (sound >= 0 && def_.sounds[sound] && stage() && !children_.empty()) {
    const swf::Definition* d = stage()->movie().find(def_.sounds[sound]);
    if (d && d->kind == swf::DefKind::Sound)
      stage()->sounds().start(this, static_cast<const swf::SoundDef&>(*d), def_.sound_infos[sound]);
  }
  state_ = state;
  if (scripted_) {
    // The same objects return each time a state comes back, unlike record children, which start
    // afresh.
    children_ = part_list(state == State::Up ? Part::Up : state == State::Over ? Part::Over : Part::Down);
    invalidate();
    return;
  }
  switch (state) {
    case State::Up: children_ = make_children([](const swf::ButtonRecord& r) { return r.up; }); break;
    case State::Over: children_ = make_children([](const swf::ButtonRecord& r) { return r.over; }); break;
    case State::Down: children_ = make_children([](const swf::ButtonRecord& r) { return r.down; }); break;
  }
  invalidate();
}

}  // namespace brelvin::display
