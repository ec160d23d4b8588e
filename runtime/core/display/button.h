// Buttons: up/over/down state children, a hit area, and the transitions
// that mouse input drives.
#pragma once
#include <memory>
#include <vector>

#include "display/display_object.h"
#include "swf/movie.h"

namespace brelvin::display {

class Button : public DisplayObject {
 public:
  enum class State : uint8_t { Up, Over, Down };
  explicit Button(const swf::ButtonDef& def);
  // A button built by a script: what each state shows and the hit area are
  // objects the script gives (set_part), not a definition's records.
  Button();
  enum class Part : uint8_t { Up, Over, Down, Hit };
  // The object a state (or the hit area) shows; null for none. Setting one
  // makes the parts the button's content from then on.
  const ObjectPtr& part(Part p) const { return parts_[size_t(p)]; }
  void set_part(Part p, ObjectPtr object);
  const swf::ButtonDef& definition() const { return def_; }
  State state() const { return state_; }
  // Rebuilds the children of the new state; the hit area is built once.
  void set_state(State state);
  // Instantiates the state children from the movie that defines the button
  // (needs the stage; called on placement).
  void build();
  void set_movie(std::shared_ptr<const swf::Movie> movie) { movie_ = std::move(movie); }
  bool enabled = true;
  bool use_hand_cursor = true;

  swf::Rect bounds() const override;
  bool hit_test(Point local) const override;
  void draw(DrawContext& ctx) const override;
  size_t num_children() const { return children_.size(); }
  DisplayObject* child_at(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

 private:
  std::vector<ObjectPtr> make_children(bool (*in_state)(const swf::ButtonRecord&));
  // The part for a state (or the hit area) as a child list.
  std::vector<ObjectPtr> part_list(Part p) const;
  const swf::ButtonDef& def_;
  std::shared_ptr<const swf::Movie> movie_;
  bool scripted_ = false;
  ObjectPtr parts_[4];
  State state_ = State::Up;
  std::vector<ObjectPtr> children_;
  std::vector<ObjectPtr> hit_area_;
};

}  // namespace brelvin::display
