#include "display/movie_clip.h"

#include <algorithm>
#include <cctype>

#include "display/stage.h"
#include "display/timeline.h"

namespace brelvin::display {

MovieClip::MovieClip(std::shared_ptr<const swf::Movie> movie, const swf::Timeline* timeline)
    : DisplayObject(ObjectKind::MovieClip), movie_(std::move(movie)), timeline_(timeline) {}

MovieClip::~MovieClip() {
  for (auto& c : children_) c->parent_ = nullptr;
}

uint32_t MovieClip::total_frames() const {
  if (!timeline_) return 1;
  return uint32_t(std::max<size_t>(1, timeline_->frames.size()));
}

void MovieClip::goto_frame(uint32_t frame, bool and_play) {
  playing_ = and_play;
  if (timeline_) Timeline::goto_frame(*this, frame);
}

bool MovieClip::goto_label(std::string_view label, bool and_play) {
  if (!timeline_) return false;
  int f = timeline_->frame_for_label(label);
  if (f < 0) return false;
  goto_frame(uint32_t(f) + 1, and_play);
  return true;
}

std::string_view MovieClip::current_label() const {
  if (!timeline_) return {};
  std::string_view best;
  uint32_t best_frame = 0;
  for (const auto& [name, frame] : timeline_->labels)
    if (frame + 1 <= current_frame_ && (best.empty() || frame >= best_frame)) {
      best = name;
      best_frame = frame;
    }
  return best;
}

int MovieClip::index_of(const DisplayObject* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return int(i);
  return -1;
}

DisplayObject* MovieClip::child_at_depth(int depth) const {
  for (const auto& c : children_)
    if (c->depth_ == depth) return c.get();
  return nullptr;
}

static bool same_name(std::string_view a, std::string_view b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  if (case_sensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

DisplayObject* MovieClip::child_by_name(std::string_view name, bool case_sensitive) const {
  for (const auto& c : children_)
    if (same_name(c->name(), name, case_sensitive)) return c.get();
  return nullptr;
}

void MovieClip::place_at_depth(ObjectPtr child, int depth) {
  if (!child) return;
  if (DisplayObject* old = child_at_depth(depth)) remove_child(old);
  if (child->parent_) child->parent_->remove_child(child.get());
  child->parent_ = this;
  child->depth_ = depth;
  if (!child->stage()) child->set_stage(stage());
  auto pos = std::upper_bound(children_.begin(), children_.end(), depth,
                              [](int d, const ObjectPtr& c) { return d < c->depth_; });
  children_.insert(pos, std::move(child));
  invalidate();
}

void MovieClip::add_child_at(ObjectPtr child, size_t index) {
  if (!child || child.get() == this) return;
  if (child->parent_) child->parent_->remove_child(child.get());
  if (index > children_.size()) index = children_.size();
  int depth = index == children_.size() ? highest_depth() + 1 : children_[index]->depth_;
  child->parent_ = this;
  child->depth_ = depth;
  if (!child->stage()) child->set_stage(stage());
  children_.insert(children_.begin() + long(index), std::move(child));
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
  ObjectPtr keep = children_[size_t(i)];
  children_.erase(children_.begin() + i);
  keep->parent_ = nullptr;
  invalidate();
  if (Stage* s = stage()) s->object_removed(*keep);
  return keep;
}

void MovieClip::set_child_index(DisplayObject* child, size_t index) {
  int i = index_of(child);
  if (i < 0) return;
  ObjectPtr keep = children_[size_t(i)];
  children_.erase(children_.begin() + i);
  keep->parent_ = nullptr;
  add_child_at(keep, index);
}

void MovieClip::swap_depths(DisplayObject* child, int depth) {
  int i = index_of(child);
  if (i < 0) return;
  ObjectPtr keep = children_[size_t(i)];
  DisplayObject* other = child_at_depth(depth);
  int old_depth = keep->depth_;
  children_.erase(children_.begin() + i);
  if (other && other != child) {
    ObjectPtr o = children_[size_t(index_of(other))];
    children_.erase(children_.begin() + index_of(other));
    o->depth_ = old_depth;
    auto pos = std::upper_bound(children_.begin(), children_.end(), old_depth,
                                [](int d, const ObjectPtr& c) { return d < c->depth_; });
    children_.insert(pos, o);
  }
  keep->depth_ = depth;
  keep->set_placed_by_timeline(false);
  auto pos = std::upper_bound(children_.begin(), children_.end(), depth,
                              [](int d, const ObjectPtr& c) { return d < c->depth_; });
  children_.insert(pos, keep);
  invalidate();
}

int MovieClip::highest_depth() const { return children_.empty() ? 0 : children_.back()->depth_; }

swf::Rect MovieClip::bounds() const {
  swf::Rect r = graphics_.bounds();
  bool any = !r.empty();
  for (const auto& c : children_) {
    swf::Rect b = c->bounds_in_parent();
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
