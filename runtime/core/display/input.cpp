// Mouse and keyboard input: picking the object under the pointer, button
// state transitions and their actions, and mouse events for scripts.
#include "display/button.h"
#include "display/edit_text.h"
#include "display/stage.h"
#include "display/utf8.h"

namespace brelvin::display {
namespace {

// A disabled button or a read-only field is not interactive, so it can be picked only as the
// fallback hit.
bool interactive(const DisplayObject& o) {
  if (o.kind() == ObjectKind::Button) return static_cast<const Button&>(o).enabled;
  if (o.kind() == ObjectKind::EditText) return static_cast<const EditText&>(o).editable();
  return false;
}

// The topmost object under p (parent space) that takes the mouse: a button,
// else the deepest object hit (scripts decide what it means).
DisplayObject* pick_in(MovieClip& clip, Point p, DisplayObject*& any_hit) {
  Matrix inv;
  // A clip whose matrix has no inverse, such as one scaled to zero, has no area to hit.
  if (!clip.matrix().invert(inv)) return nullptr;
  Point local = inv.apply(p);
  // Children are tried from the last, drawn on top, to the first. The test comes before the
  // decrement because i is unsigned and cannot go below 0.
  for (size_t i = clip.num_children(); i-- > 0;) {
    DisplayObject* c = clip.child_at(i);
    // Objects with a clip depth are masks: they shape what others show and take no hits
    // themselves.
    if (!c || !c->visible() || c->clip_depth() > 0) continue;
    if (c->kind() == ObjectKind::MovieClip) {
      DisplayObject* hit = pick_in(static_cast<MovieClip&>(*c), local, any_hit);
      if (hit) return hit;
      continue;
    }
    Matrix ci;
    if (!c->matrix().invert(ci)) continue;
    if (!c->hit_test(ci.apply(local))) continue;
    if (interactive(*c)) return c;
    // Only the first plain hit is remembered, and the search goes on, so a button lying under a
    // shape is still found.
    if (!any_hit) any_hit = c;
  }
  return nullptr;
}

void run_button_condition(Stage& stage, Button& b, uint16_t condition) {
  ScriptHost* host = stage.script_host();
  if (!host) return;
  // Conditions are bit flags, so one action can answer to several transitions, and several actions
  // can run for one.
  for (const swf::ButtonAction& a : b.definition().actions)
    if (a.conditions & condition) host->run_button_actions(b, a.actions);
}

}  // namespace

DisplayObject* Stage::pick(Point stage_twips) {
  // Shared by all the levels: an interactive object in a lower level wins over a plain hit in a
  // higher one.
  DisplayObject* any = nullptr;
  std::vector<MovieClip*> roots = levels();
  for (size_t i = roots.size(); i-- > 0;)
    if (DisplayObject* hit = pick_in(*roots[i], stage_twips, any)) return hit;
  return any;
}

void Stage::update_hover(Point p) {
  DisplayObject* now = pick(p);
  auto before = hovered_.lock();
  // Moving within one object causes no roll or drag events; what follows runs only when the
  // hovered object changes, leaving the old one before entering the new.
  if (before.get() == now) return;
  auto pressed = pressed_.lock();
  EventInfo info{mouse_.x, mouse_.y};
  if (before) {
    if (before->kind() == ObjectKind::Button) {
      auto& b = static_cast<Button&>(*before);
      b.set_state(Button::State::Up);
      // Leaving counts as dragging out only for the button the press began on; with the mouse held
      // from a press elsewhere it is a plain roll-out.
      run_button_condition(*this, b, mouse_is_down_ && pressed == before ? swf::kOverDownToOutDown : swf::kOverUpToIdle);
    }
    if (host_) host_->dispatch(*before, mouse_is_down_ && pressed == before ? Event::DragOut : Event::RollOut, info);
  }
  if (now) {
    if (now->kind() == ObjectKind::Button) {
      auto& b = static_cast<Button&>(*now);
      // Coming back to the pressed button while the mouse is still held shows it down again.
      bool down_here = mouse_is_down_ && pressed.get() == now;
      b.set_state(down_here ? Button::State::Down : Button::State::Over);
      run_button_condition(*this, b, down_here ? swf::kOutDownToOverDown : swf::kIdleToOverUp);
    }
    if (host_) host_->dispatch(*now, mouse_is_down_ && pressed.get() == now ? Event::DragOver : Event::RollOver, info);
    hovered_ = now->weak_from_this();
  } else {
    hovered_.reset();
  }
}

void Stage::mouse_move(double x, double y) {
  mouse_ = {float(x), float(y)};
  Point p{float(x * 20), float(y * 20)};
  // Dragging from a press in a field selects.
  if (EditText* field = focused_text(); field && mouse_is_down_ && pressed_.lock().get() == field)
    field->set_selection(field->anchor(), field->index_at(field->global_to_local(p)));
  update_hover(p);
  if (host_) {
    EventInfo info{x, y};
    if (auto h = hovered_.lock()) host_->dispatch(*h, Event::MouseMove, info);
    else host_->dispatch(*root_, Event::MouseMove, info);
  }
}

void Stage::mouse_down(double x, double y) {
  // Brings the hovered object up to date first. The button does not count as down yet, so this
  // move cannot extend a selection.
  mouse_move(x, y);
  mouse_is_down_ = true;
  auto target = hovered_.lock();
  pressed_ = target;
  EventInfo info{x, y};
  if (target && target->kind() == ObjectKind::Button) {
    auto& b = static_cast<Button&>(*target);
    b.set_state(Button::State::Down);
    run_button_condition(*this, b, swf::kOverUpToOverDown);
  }
  // A press on an input or selectable field gives it the keyboard and puts
  // its caret under the pointer; anywhere else takes the keyboard away.
  EditText* before = focused_text();
  auto* field = target && target->kind() == ObjectKind::EditText ? static_cast<EditText*>(target.get()) : nullptr;
  if (field && (field->editable() || field->selectable)) {
    focused_text_ = target;
    size_t at = field->index_at(field->global_to_local({float(x * 20), float(y * 20)}));
    // Anchor and caret together make an empty selection, from which a drag then extends.
    field->set_selection(at, at);
  } else {
    focused_text_.reset();
  }
  if (before && before != field) before->invalidate();
  if (host_) {
    // With nothing under the pointer the root hears MouseDown, but nobody gets Press.
    host_->dispatch(target ? *target : *root_, Event::MouseDown, info);
    if (target) host_->dispatch(*target, Event::Press, info);
  }
  run_queued_actions();
}

void Stage::mouse_up(double x, double y) {
  // Runs while the mouse still counts as down, so a selection drag reaches the release point and
  // leaving the pressed object is still a drag out.
  mouse_move(x, y);
  mouse_is_down_ = false;
  auto target = hovered_.lock();
  auto pressed = pressed_.lock();
  // Cleared before the handlers run; the local copy keeps the pressed object alive for its release
  // event.
  pressed_.reset();
  EventInfo info{x, y};
  if (pressed && pressed->kind() == ObjectKind::Button) {
    auto& b = static_cast<Button&>(*pressed);
    // Released over itself, a button goes to Over and runs its release actions; released
    // elsewhere, it goes to Up.
    if (pressed == target) {
      b.set_state(Button::State::Over);
      run_button_condition(*this, b, swf::kOverDownToOverUp);
    } else {
      b.set_state(Button::State::Up);
      run_button_condition(*this, b, swf::kOutDownToIdle);
    }
  }
  if (host_) {
    host_->dispatch(target ? *target : *root_, Event::MouseUp, info);
    if (pressed) host_->dispatch(*pressed, pressed == target ? Event::Release : Event::ReleaseOutside, info);
  }
  run_queued_actions();
}

EditText* Stage::focused_text() const {
  auto field = focused_text_.lock();
  // A field taken off its parent no longer has the keyboard, even while something still holds it.
  return field && field->parent() ? static_cast<EditText*>(field.get()) : nullptr;
}

void Stage::set_focused_text(EditText* field) {
  EditText* before = focused_text();
  // Focusing the same field again returns here, which keeps its selection.
  if (before == field) return;
  if (before) before->invalidate();
  if (!field) {
    focused_text_.reset();
    return;
  }
  focused_text_ = field->weak_from_this();
  // Focus given this way selects the whole text, whereas a click only places the caret.
  field->set_selection(0, field->length());
}

// What a key does in the focused field: moving the caret (with shift: the
// selection), erasing, selecting all, and typing into input fields.
static void edit_with_key(EditText& text, uint32_t key_code, uint32_t char_code, uint32_t modifiers) {
  using Motion = EditText::Motion;
  bool shift = modifiers & Stage::kShift, control = modifiers & Stage::kControl;
  switch (key_code) {
    case 37: text.move_caret(Motion::Left, shift); return;
    case 39: text.move_caret(Motion::Right, shift); return;
    case 38: text.move_caret(Motion::Up, shift); return;
    case 40: text.move_caret(Motion::Down, shift); return;
    case 36: text.move_caret(control ? Motion::TextStart : Motion::LineStart, shift); return;
    case 35: text.move_caret(control ? Motion::TextEnd : Motion::LineEnd, shift); return;
    default: break;
  }
  // Comes before the editable test, so select all works in read-only fields too.
  if (control && key_code == 65) {
    text.set_selection(0, text.length());
    return;
  }
  // Control combinations type nothing, even when they carry a character code.
  if (!text.editable() || control) return;
  if (key_code == 8) text.erase(false);
  else if (key_code == 46) text.erase(true);
  else if (key_code == 13) {
    // Return is taken here even in a single-line field, where it does nothing.
    if (text.multiline) text.replace_selection("\r");
  }
  else if (char_code >= 32 && char_code != 127) {
    std::string add;
    append_utf8(add, char_code);
    text.replace_selection(add);
  }
}

void Stage::key_down(uint32_t key_code, uint32_t char_code, uint32_t modifiers) {
  // The field is edited before KeyDown is dispatched, so scripts handling the key see the text
  // already changed.
  if (EditText* field = focused_text()) edit_with_key(*field, key_code, char_code, modifiers);
  EventInfo info{mouse_.x, mouse_.y, key_code, char_code};
  if (host_) host_->dispatch(*root_, Event::KeyDown, info);
  run_queued_actions();
}

void Stage::text_input(const std::string& utf8) {
  if (EditText* field = focused_text(); field && field->editable()) field->replace_selection(utf8);
}

void Stage::key_up(uint32_t key_code, uint32_t char_code) {
  EventInfo info{mouse_.x, mouse_.y, key_code, char_code};
  if (host_) host_->dispatch(*root_, Event::KeyUp, info);
  run_queued_actions();
}

}  // namespace brelvin::display
