// Sprites and the main timeline: a child list in drawing order, a timeline
// with a play head, and the drawing API.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "display/display_object.h"
#include "display/graphics.h"
#include "swf/movie.h"

namespace brelvin::display {

class Timeline;

class MovieClip : public DisplayObject {
 public:
  // timeline: the sprite's or the movie's; null for a clip a script made.
  MovieClip(std::shared_ptr<const swf::Movie> movie, const swf::Timeline* timeline);
  ~MovieClip() override;

  const swf::Movie& movie() const { return *movie_; }
  std::shared_ptr<const swf::Movie> movie_ptr() const { return movie_; }
  const swf::Timeline* timeline() const { return timeline_; }
  // A movie's main timeline: the stage's, a level's, or one loaded into a clip.
  bool is_movie_root() const { return timeline_ && timeline_ == &movie_->timeline; }
  // What a load puts into the clip: a movie's main timeline, or nothing (a
  // loaded picture then becomes its child). Children, drawing and the play
  // head start afresh; the clip keeps its place, name and transform.
  void replace_content(std::shared_ptr<const swf::Movie> movie, const swf::Timeline* timeline,
                       std::string url, uint64_t bytes);
  // The address and size of what was loaded into the clip; empty and 0 for
  // clips nothing was loaded into.
  const std::string& loaded_url() const { return loaded_url_; }
  uint64_t loaded_bytes() const { return loaded_bytes_; }
  // For movie roots: the frames whose script tags (DoABC, SymbolClass,
  // DoInitAction) ran, which happens once per frame.
  std::vector<bool>& script_frames_done() { return script_frames_done_; }
  // ActionScript 2 _lockroot: _root inside the clip is the clip.
  bool lock_root = false;

  // Play head, frames counted from 1 as scripts count them. current_frame is
  // 0 before the first frame has been entered.
  uint32_t current_frame() const { return current_frame_; }
  uint32_t total_frames() const;
  uint32_t frames_loaded() const { return total_frames(); }
  bool playing() const { return playing_; }
  void play() { playing_ = true; }
  void stop() { playing_ = false; }
  // Jumps to frame (clamped to 1..total); scripts' gotoAndPlay/gotoAndStop.
  void goto_frame(uint32_t frame, bool and_play);
  // False when no label of that name exists (nothing happens then).
  bool goto_label(std::string_view label, bool and_play);
  void next_frame() { goto_frame(current_frame_ + 1, false); }
  void prev_frame() { if (current_frame_ > 1) goto_frame(current_frame_ - 1, false); }
  // Label of the current frame or the nearest one before it, empty if none.
  std::string_view current_label() const;

  // Children in drawing order (lowest first).
  size_t num_children() const { return children_.size(); }
  DisplayObject* child_at(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  ObjectPtr child_ptr(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  int index_of(const DisplayObject* child) const;
  DisplayObject* child_at_depth(int depth) const;
  DisplayObject* child_by_name(std::string_view name, bool case_sensitive) const;
  // Scripts may nest clips only this many levels deep (timelines nest far
  // less), so that drawing, hit tests, bounds and destruction, which walk
  // the list recursively, stay within a small native stack.
  static constexpr int kMaxNesting = 256;
  // Would child, put in this clip, stay within kMaxNesting levels?
  bool can_hold(const DisplayObject& child) const;

  // Puts child at depth, replacing (and removing) whatever was there.
  void place_at_depth(ObjectPtr child, int depth);
  // Inserts at an index of the drawing order (scripts' addChildAt); depth is
  // derived from the neighbours.
  void add_child_at(ObjectPtr child, size_t index);
  void add_child(ObjectPtr child) { add_child_at(std::move(child), children_.size()); }
  ObjectPtr remove_child(DisplayObject* child);
  void set_child_index(DisplayObject* child, size_t index);
  void swap_depths(DisplayObject* child, int depth);
  int highest_depth() const;
  // Keeps the name index right when a child's name changes.
  void child_renamed(DisplayObject* child, const std::string& old_name);

  Graphics& graphics() { invalidate(); return graphics_; }
  const Graphics& graphics() const { return graphics_; }

  swf::Rect bounds() const override;
  bool hit_test(Point local) const override;
  void draw(DrawContext& ctx) const override;

  // ActionScript 1/2 button-like behaviour of clips with mouse handlers.
  bool enabled = true;
  bool use_hand_cursor = true;
  bool button_mode = false;
  bool mouse_children = true;

  // Frames the player must still run the scripts of (set by the timeline).
  bool frame_changed() const { return frame_changed_; }
  void clear_frame_changed() { frame_changed_ = false; }
  bool entered_first_frame() const { return current_frame_ > 0; }
  // A state child of a button (it has no parent clip but is on the stage).
  bool in_button() const { return in_button_; }
  void set_in_button(bool v) { in_button_ = v; }

 private:
  friend class Timeline;
  std::shared_ptr<const swf::Movie> movie_;
  const swf::Timeline* timeline_;
  std::string loaded_url_;
  uint64_t loaded_bytes_ = 0;
  std::vector<bool> script_frames_done_;
  // Depths strictly increase along children_, so depth lookups are binary
  // searches; names go through an index by their lower-case form.
  std::vector<ObjectPtr> children_;
  std::unordered_map<std::string, std::vector<DisplayObject*>> by_name_;
  void insert_child(std::vector<ObjectPtr>::iterator at, ObjectPtr child);
  ObjectPtr erase_child(size_t index);
  void index_name(DisplayObject* child);
  void unindex_name(DisplayObject* child, const std::string& name);
  Graphics graphics_;
  uint32_t current_frame_ = 0;
  bool playing_ = true;
  bool frame_changed_ = false;
  bool in_button_ = false;
};

}  // namespace brelvin::display
