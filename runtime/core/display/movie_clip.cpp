/*
 * Keeps a clip's children sorted by depth, along with a name index and the play head's state.
 * Changes to the list go through insert_child and erase_child, which update the index with it,
 * while their callers set parent and depth and choose a position that keeps depths strictly
 * increasing. The binary searches by depth rely on that order. Moving the play head to a frame is
 * left to Timeline.
 */
#include "display/movie_clip.h"

#include <algorithm>
#include <cctype>

#include "display/stage.h"
#include "display/timeline.h"

namespace brelvin::display {

MovieClip::MovieClip(std::shared_ptr<const swf::Movie> movie, const swf::Timeline* timeline)
    : DisplayObject(ObjectKind::MovieClip), movie_(std::move(movie)), timeline_(timeline) {}

// Children leave through remove_child, so the stage hears of each one while the clip still has its
// old movie and timeline.
void MovieClip::replace_content(std::shared_ptr<const swf::Movie> movie, const swf::Timeline* timeline,
                                std::string url, uint64_t bytes) {
  while (!children_.empty()) remove_child(children_.back().get());
  graphics_.clear();
  movie_ = std::move(movie);
  timeline_ = timeline;
  loaded_url_ = std::move(url);
  loaded_bytes_ = bytes;
  script_frames_done_.clear();
  // 0 means no frame has been entered yet, so the new timeline starts at its first frame.
  current_frame_ = 0;
  playing_ = true;
  frame_changed_ = false;
  lock_root = false;
  set_character_id(0);
  // The clip is the loaded movie's now; its first parent's timeline no longer rebuilds it.
  set_placed_by_timeline(false);
  invalidate();
}

MovieClip::~MovieClip() {
  // Children are shared and may outlive the clip, so their raw parent pointers are cleared.
  for (auto& c : children_) c->parent_ = nullptr;
}

uint32_t MovieClip::total_frames() const {
  if (!timeline_) return 1;
  // Never 0, even for a timeline without frames.
  return uint32_t(std::max<size_t>(1, timeline_->frames.size()));
}

void MovieClip::goto_frame(uint32_t frame, bool and_play) {
  // For a clip without a timeline this flag is all that changes.
  playing_ = and_play;
  if (timeline_) Timeline::goto_frame(*this, frame);
}

bool MovieClip::goto_label(std::string_view label, bool and_play) {
  if (!timeline_) return false;
  int f = timeline_->frame_for_label(label);
  if (f < 0) return false;
  // Labels store frames counted from 0, while goto_frame counts from 1.
  goto_frame(uint32_t(f) + 1, and_play);
  return true;
}

std::string_view MovieClip::current_label() const {
  if (!timeline_) return {};
  std::string_view best;
  uint32_t best_frame = 0;
  // With labels on stored frames 0 and 4, frame 4 still reports the first label and frame 5 the
  // second. On equal frames the one visited later wins.
  for (const auto& [name, frame] : timeline_->labels)
    if (frame + 1 <= current_frame_ && (best.empty() || frame >= best_frame)) {
      best = name;
      best_frame = frame;
    }
  return best;
}

namespace {

bool by_depth(const ObjectPtr& c, int depth) { return c->depth() < depth; }

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which bytes above 127 can be as
  // plain char.
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

// Levels of clips from child down to its deepest descendant (1 for a leaf).
int levels_below(const DisplayObject& child) {
  if (child.kind() != ObjectKind::MovieClip) return 1;
  const auto& clip = static_cast<const MovieClip&>(child);
  int h = 0;
  for (size_t i = 0; i < clip.num_children(); ++i) h = std::max(h, levels_below(*clip.child_at(i)));
  return h + 1;
}

}  // namespace

bool MovieClip::can_hold(const DisplayObject& child) const {
  int levels = 0;
  for (const MovieClip* p = this; p; p = p->parent()) ++levels;
  // A clip at level 255 can take a leaf, which makes 256, but not a clip that has a child of its
  // own, which would make 257.
  return levels + levels_below(child) <= kMaxNesting;
}

void MovieClip::insert_child(std::vector<ObjectPtr>::iterator at, ObjectPtr child) {
  // Indexed first, because child is moved from on the next line. The caller picks the position; no
  // order is checked here.
  index_name(child.get());
  children_.insert(at, std::move(child));
}

ObjectPtr MovieClip::erase_child(size_t index) {
  // Holding the pointer here keeps the object alive while it is taken out of the name index. Its
  // parent_ is left for the caller to settle.
  ObjectPtr keep = std::move(children_[index]);
  children_.erase(children_.begin() + long(index));
  unindex_name(keep.get(), keep->name());
  return keep;
}

void MovieClip::index_name(DisplayObject* child) {
  if (!child->name().empty()) by_name_[lower(child->name())].push_back(child);
}

void MovieClip::unindex_name(DisplayObject* child, const std::string& name) {
  if (name.empty()) return;
  auto it = by_name_.find(lower(name));
  if (it == by_name_.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), child), list.end());
  if (list.empty()) by_name_.erase(it);
}

void MovieClip::child_renamed(DisplayObject* child, const std::string& old_name) {
  // Runs after the child has its new name: the old entry is found by old_name, the new one by the
  // child itself.
  unindex_name(child, old_name);
  index_name(child);
}

int MovieClip::index_of(const DisplayObject* child) const {
  // The parent test rejects strangers early, and the search then goes by the child's own depth, so
  // a depth must not change while its child is in the list unless order is kept.
  if (!child || child->parent_ != this) return -1;
  auto it = std::lower_bound(children_.begin(), children_.end(), child->depth_, by_depth);
  return it != children_.end() && it->get() == child ? int(it - children_.begin()) : -1;
}

DisplayObject* MovieClip::child_at_depth(int depth) const {
  auto it = std::lower_bound(children_.begin(), children_.end(), depth, by_depth);
  return it != children_.end() && (*it)->depth_ == depth ? it->get() : nullptr;
}

// Of the children with the name, the lowest in drawing order.
DisplayObject* MovieClip::child_by_name(std::string_view name, bool case_sensitive) const {
  auto it = by_name_.find(lower(name));
  if (it == by_name_.end()) return nullptr;
  DisplayObject* best = nullptr;
  // The index ignores case, so a case-sensitive lookup filters the candidates by exact name.
  for (DisplayObject* c : it->second)
    if ((!case_sensitive || c->name() == name) && (!best || c->depth_ < best->depth_)) best = c;
  return best;
}

void MovieClip::place_at_depth(ObjectPtr child, int depth) {
  if (!child) return;
  // The depth is vacated first, so it stays unique. If child itself is there, it is removed and
  // put back.
  if (DisplayObject* old = child_at_depth(depth)) remove_child(old);
  if (child->parent_) child->parent_->remove_child(child.get());
  child->parent_ = this;
  child->depth_ = depth;
  if (!child->stage()) child->set_stage(stage());
  auto pos = std::upper_bound(children_.begin(), children_.end(), depth,
                              [](int d, const ObjectPtr& c) { return d < c->depth_; });
  insert_child(pos, std::move(child));
  invalidate();
}

void MovieClip::add_child_at(ObjectPtr child, size_t index) {
  if (!child || child.get() == this) return;
  if (child->parent_) child->parent_->remove_child(child.get());
  // Clamped after the removal above, which shortens this list when the child was already in it.
  if (index > children_.size()) index = children_.size();
  // The newcomer takes its neighbour's depth and the loop pushes the rest up only as needed:
  // inserting at index 1 of depths 1, 2, 5 gives 1, 2, 3, 5.
  int depth = index == children_.size() ? highest_depth() + 1 : children_[index]->depth_;
  child->parent_ = this;
  child->depth_ = depth;
  if (!child->stage()) child->set_stage(stage());
  insert_child(children_.begin() + long(index), std::move(child));
  // Keep depths strictly increasing in drawing order.
  for (size_t i = index + 1; i < children_.size(); ++i) {
    if (children_[i]->depth_ > children_[i - 1]->depth_) break;
    children_[i]->depth_ = children_[i - 1]->depth_ + 1;
  }
  invalidate();
}

ObjectPtr MovieClip::remove_child(DisplayObject* child) {
  int i = index_of(child);
  if (i < 0) return nullptr;
  ObjectPtr keep = erase_child(size_t(i));
  keep->parent_ = nullptr;
  invalidate();
  // The stage is told once the object is detached; keep holds it alive through the call and on to
  // the caller.
  if (Stage* s = stage()) s->object_removed(*keep);
  return keep;
}

void MovieClip::set_child_index(DisplayObject* child, size_t index) {
  int i = index_of(child);
  if (i < 0) return;
  ObjectPtr keep = erase_child(size_t(i));
  // With the parent cleared, add_child_at does not call remove_child, so the stage sees no removal
  // for a mere reorder.
  keep->parent_ = nullptr;
  add_child_at(keep, index);
}

void MovieClip::swap_depths(DisplayObject* child, int depth) {
  int i = index_of(child);
  if (i < 0) return;
  DisplayObject* other = child_at_depth(depth);
  int old_depth = child->depth_;
  ObjectPtr keep = erase_child(size_t(i));
  if (other && other != child) {
    // Its index is looked up again, since erasing the first child may have shifted it.
    ObjectPtr o = erase_child(size_t(index_of(other)));
    o->depth_ = old_depth;
    auto pos = std::upper_bound(children_.begin(), children_.end(), old_depth,
                                [](int d, const ObjectPtr& c) { return d < c->depth_; });
    insert_child(pos, o);
  }
  // With nobody at the target depth this is a plain move. Depths are changed only while the
  // objects are out of the list, which keeps the searches valid.
  keep->depth_ = depth;
  keep->set_placed_by_timeline(false);
  auto pos = std::upper_bound(children_.begin(), children_.end(), depth,
                              [](int d, const ObjectPtr& c) { return d < c->depth_; });
  insert_child(pos, keep);
  invalidate();
}

// An empty clip reports 0, so add_child gives its first child depth 1.
int MovieClip::highest_depth() const { return children_.empty() ? 0 : children_.back()->depth_; }

swf::Rect MovieClip::bounds() const {
  swf::Rect r = graphics_.bounds();
  bool any = !r.empty();
  for (const auto& c : children_) {
    swf::Rect b = c->bounds_in_parent();
    // An empty box is skipped, as its coordinates would otherwise stretch the union.
    if (b.empty()) continue;
    if (!any) {
      r = b;
      any = true;
      continue;
    }
    r.x_min = std::min(r.x_min, b.x_min);
    r.y_min = std::min(r.y_min, b.y_min);
    r.x_max = std::max(r.x_max, b.x_max);
    r.y_max = std::max(r.y_max, b.y_max);
  }
  return any ? r : swf::Rect{};
}

}  // namespace brelvin::display
