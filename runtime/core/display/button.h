// Buttons: up/over/down state children, a hit area, and the transitions
// that mouse input drives.
#pragma once
#include <vector>

#include "display/display_object.h"

namespace brelvin::display {

class Button : public DisplayObject {
 public:
  enum class State : uint8_t { Up, Over, Down };
  explicit Button(const swf::ButtonDef& def);
  const swf::ButtonDef& definition() const { return def_; }
  State state() const { return state_; }
  // Rebuilds the children of the new state; the hit area is built once.
  void set_state(State state);
  // Instantiates the state children (needs the stage; called on placement).
  void build();
  bool enabled = true;
  bool use_hand_cursor = true;

  swf::Rect bounds() const override;
  bool hit_test(Point local) const override;
  void draw(DrawContext& ctx) const override;
  size_t num_children() const { return children_.size(); }
  DisplayObject* child_at(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

 private:
  std::vector<ObjectPtr> make_children(bool (*in_state)(const swf::ButtonRecord&));
  const swf::ButtonDef& def_;
  State state_ = State::Up;
  std::vector<ObjectPtr> children_;
  std::vector<ObjectPtr> hit_area_;
};

}  // namespace brelvin::display
