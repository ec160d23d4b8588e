// flash.display.DisplayObjectContainer and Sprite: adding, removing and
// reordering children, with the added/removed and stage events.
#include "avm2/flash/class_support.h"
#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::DisplayObject;
using display::MovieClip;

namespace {

// Carries script calls on a container over to the display tree: container_of and node_of look up
// the nodes behind the script values, and the nodes' own child lists hold the state. Both ways of
// adding meet in add_child_at_index and the ways of removing in remove_node, so events are sent
// from one place each. Added events go out once the child is linked and removed events while it
// still is, because both ask on_stage where the child stands. Event handlers may change the tree
// during a call, so code after a dispatch looks at the tree again.
Value child_error(Machine& m) {
  return m.throw_error(ErrorCode::NotAChild);
}
Value index_error(Machine& m) {
  return m.throw_error(ErrorCode::IndexOutOfBounds);
}

// The stage is asked after the added event has run, so a handler that takes the child off again
// also stops addedToStage.
void send_added(Machine& m, Value child) {
  EventObj* e = new_event(m, "flash.events.Event", m.intern("added"), true);
  dispatch_event(m, child, e);
  DisplayObject* n = node_of(child);
  if (!n || !on_stage(m, n)) return;
  // addedToStage goes to the child and every descendant.
  std::vector<DisplayObject*> todo{n};
  while (!todo.empty() && !m.thrown()) {
    DisplayObject* x = todo.back();
    todo.pop_back();
    Value w = wrapper_of(m, x);
    // The event is built only for a node that listens itself, which spares an object for each
    // silent node of a large subtree.
    if (Dispatcher* d = dispatcher_of(w); d && d->listens(m.intern("addedToStage")))
      dispatch_event(m, w, new_event(m, "flash.events.Event", m.intern("addedToStage"), false));
    if (x->kind() == display::ObjectKind::MovieClip) {
      auto* c = static_cast<MovieClip*>(x);
      // Pushed last to first because the back is popped first: children A and B are visited as A,
      // all below A, then B. Testing before the decrement ends the loop at 0 without wrapping the
      // unsigned index.
      for (size_t i = c->num_children(); i-- > 0;) todo.push_back(c->child_at(i));
    }
  }
}

// Must run while the child is still linked: removed bubbles through the parents, and the stage
// test depends on the child's place in the tree.
void send_removed(Machine& m, Value child) {
  dispatch_event(m, child, new_event(m, "flash.events.Event", m.intern("removed"), true));
  DisplayObject* n = node_of(child);
  if (n && on_stage(m, n)) {
    if (Dispatcher* d = dispatcher_of(child); d && d->listens(m.intern("removedFromStage")))
      dispatch_event(m, child, new_event(m, "flash.events.Event", m.intern("removedFromStage"), false));
  }
}

// A child that already has a parent is moved, not refused. The null, cycle and capacity tests come
// before the old parent is touched, so those failures leave the tree as it was.
Value add_child_at_index(Machine& m, Value self, Value child, int64_t index) {
  MovieClip* c = container_of(m, self);
  DisplayObj* d = display_object_of(child);
  if (!d || !d->node) return m.throw_error(ErrorCode::NullParameter, {"child"});
  if (!c) return child_error(m);
  // The walk starts at c itself, so neither a container nor one of its ancestors can become its
  // child; a loop of parents would keep walks like this one from ending.
  for (DisplayObject* p = c; p; p = p->parent())
    if (p == d->node.get()) return m.throw_error(ErrorCode::ChildOfItself);
  if (!c->can_hold(*d->node)) return m.throw_error(ErrorCode::StackOverflow);
  if (d->node->parent()) {
    MovieClip* old = d->node->parent();
    // Taking the child out shortens this same list. With 3 children, addChild on one of them
    // passes index 3; two remain after the removal, so the top place is 2.
    if (old == c && index >= static_cast<int64_t>(c->num_children())) index = static_cast<int64_t>(c->num_children()) - 1;
    old->remove_child(d->node.get());
  }
  if (index < 0 || index > static_cast<int64_t>(c->num_children())) return index_error(m);
  d->node->set_placed_by_timeline(false);
  c->add_child_at(d->node, static_cast<size_t>(index));
  send_added(m, child);
  return child;
}

// The current count as index means on top of the others. Without a container the 0 is a mere
// filler, as add_child_at_index throws before using it.
Value add_child(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  return add_child_at_index(m, self, arg(a, n, 0), c ? static_cast<int64_t>(c->num_children()) : 0);
}
Value add_child_at(Machine& m, Value self, const Value* a, uint32_t n) {
  return add_child_at_index(m, self, arg(a, n, 0), saturate<int64_t>(number_arg(m, a, n, 1)));
}
Value remove_node(Machine& m, MovieClip* c, DisplayObject* child) {
  Value w = wrapper_of(m, child);
  send_removed(m, w);
  // A handler of the removed events may already have taken the child away or put it elsewhere, so
  // the parent is compared again before unlinking.
  if (child->parent() == c) c->remove_child(child);
  return w;
}
Value remove_child(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  DisplayObject* child = node_of(arg(a, n, 0));
  if (!c || !child || child->parent() != c) return child_error(m);
  return remove_node(m, c, child);
}
Value remove_child_at(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  double i = number_arg(m, a, n, 0);
  // Written as a negated range so that NaN, which fails every comparison, is refused too. A
  // fraction is cut off: 1.9 reads child 1.
  if (!c || !(i >= 0 && i < c->num_children())) return index_error(m);
  return remove_node(m, c, c->child_at(static_cast<size_t>(i)));
}
Value remove_children(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  if (!c) return Value();
  double b = number_arg(m, a, n, 0), e = number_arg(m, a, n, 1, 2147483647.0);
  // The default end is far past any real list and is cut to the last child. The cast comes before
  // the subtraction so that an empty container gives -1 and no pass of the loop, not a wrapped
  // unsigned number.
  if (e >= c->num_children()) e = static_cast<double>(c->num_children()) - 1;
  // Going down keeps the lower indices valid as the list shrinks: with 4 children,
  // removeChildren(1) takes 3, 2, 1 and leaves child 0.
  for (double i = e; i >= b && i >= 0 && !m.thrown(); --i) remove_node(m, c, c->child_at(static_cast<size_t>(i)));
  return Value();
}
Value get_child_at(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  double i = number_arg(m, a, n, 0);
  if (!c || !(i >= 0 && i < c->num_children())) return index_error(m);
  return wrapper_of(m, c->child_at(static_cast<size_t>(i)));
}
Value get_child_by_name(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  if (!c) return Value::null();
  DisplayObject* child = c->child_by_name(m.to_utf8(arg(a, n, 0)), true);
  return child ? wrapper_of(m, child) : Value::null();
}
Value get_child_index(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  DisplayObject* child = node_of(arg(a, n, 0));
  // The -1 stands for a missing container or node, so these end in the same error as a node that
  // is not in the list.
  int i = c && child ? c->index_of(child) : -1;
  if (i < 0) return child_error(m);
  return Value::integer(i);
}
Value set_child_index(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  DisplayObject* child = node_of(arg(a, n, 0));
  double i = number_arg(m, a, n, 1);
  if (!c || !child || child->parent() != c) return child_error(m);
  // The count itself is out of range here, though addChildAt accepts it: the child is already in
  // the list, so the last place is count - 1.
  if (!(i >= 0 && i < c->num_children())) return index_error(m);
  c->set_child_index(child, static_cast<size_t>(i));
  return Value();
}
Value swap_nodes(Machine& m, MovieClip* c, DisplayObject* x, DisplayObject* y) {
  if (!c || !x || !y || x->parent() != c || y->parent() != c) return child_error(m);
  // Both places are read before either child moves, since the first move shifts those between.
  // Swapping A and C in A B C D gives B C A D, then C B A D.
  int ix = c->index_of(x), iy = c->index_of(y);
  c->set_child_index(x, static_cast<size_t>(iy));
  c->set_child_index(y, static_cast<size_t>(ix));
  return Value();
}
Value swap_children(Machine& m, Value self, const Value* a, uint32_t n) {
  return swap_nodes(m, container_of(m, self), node_of(arg(a, n, 0)), node_of(arg(a, n, 1)));
}
Value swap_children_at(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container_of(m, self);
  auto at = [&](uint32_t i) { return c ? c->child_at(saturate<size_t>(number_arg(m, a, n, i))) : nullptr; };
  return swap_nodes(m, c, at(0), at(1));
}
Value num_children(Machine& m, Value self, const Value*, uint32_t) {
  MovieClip* c = container_of(m, self);
  return Value::integer(c ? static_cast<int32_t>(c->num_children()) : 0);
}
Value contains(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* me = node_of(self);
  DisplayObj* d = display_object_of(self);
  // Climbs from the argument through its parents, so a container contains itself and a null
  // argument gives false. The second test serves a self whose wrapper has no node: it contains
  // whatever hangs from a parentless node on the stage.
  for (DisplayObject* x = node_of(arg(a, n, 0)); x; x = x->parent())
    if (x == me || (d && !d->node && !x->parent() && on_stage(m, x))) return Value::boolean(true);
  return Value::boolean(false);
}

}  // namespace

// InteractiveObject must be defined before this runs, because it is looked up by name as the base
// class.
void install_display_containers(Machine& m) {
  using Default = Member::Default;
  Class* container = m.define_class("flash.display", "DisplayObjectContainer", m.find_class("flash.display.InteractiveObject"));
  declare_members(m, container, {
      Member::method("addChild", add_child),
      Member::method("addChildAt", add_child_at),
      Member::method("removeChild", remove_child),
      Member::method("removeChildAt", remove_child_at),
      Member::method("removeChildren", remove_children),
      Member::method("getChildAt", get_child_at),
      Member::method("getChildByName", get_child_by_name),
      Member::method("getChildIndex", get_child_index),
      Member::method("setChildIndex", set_child_index),
      Member::method("swapChildren", swap_children),
      Member::method("swapChildrenAt", swap_children_at),
      Member::method("contains", contains),
      Member::getter("numChildren", num_children),
      Member::stored("mouseChildren", Default::True),
      Member::stored("tabChildren", Default::True),
  });
  Class* sprite = m.define_class("flash.display", "Sprite", container);
  declare_members(m, sprite, {
      Member::getter("graphics", get_graphics),
      Member::stored("buttonMode", Default::False),
      Member::stored("useHandCursor", Default::True),
      Member::stored("hitArea"),
      Member::property("soundTransform", get_display_sound_transform, set_display_sound_transform),
  });
}

}  // namespace brelvin::avm2
