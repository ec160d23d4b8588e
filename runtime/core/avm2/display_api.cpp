// flash.display, flash.events, flash.text, flash.geom and the small
// flash.net / flash.external / flash.system pieces movies touch. Display
// objects are script wrappers over the core's display list nodes.
#include "display_api.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "builtins.h"
#include "display/edit_text.h"
#include "display/graphics.h"
#include "display/draw_context.h"
#include "display/leaf_objects.h"
#include "render/canvas.h"
#include "render/renderer.h"
#include "base/inflate.h"

namespace brelvin::avm2 {

using display::DisplayObject;
using display::MovieClip;

// The embedder pointer is cast without a check, so a machine that uses this API must carry a
// DisplayHost there or null. Callers test the result and fall back to defaults when there is no
// host.
DisplayHost* display_host(Machine& m) { return static_cast<DisplayHost*>(m.embedder); }

// ed_add may have registered this wrapper with the host's ticker, so it is signed off before its
// memory goes; otherwise the host would be left with a dangling pointer. The node is shared and
// can outlive the wrapper, so its link back is cleared too, but only if it still names this
// wrapper and not a newer one.
DisplayObj::~DisplayObj() {
  if (ticking && host) host->ticker(this, false);
  if (!node) return;
  if (auto* l = dynamic_cast<Link*>(node->script.get()); l && l->wrapper == this) node->script.reset();
}

namespace {

// alloc_display passes one of these to DisplayHost::node_for to choose the core node. kNodeNone
// means that the wrapper gets no node at all.
enum NodeKind { kNodeClip, kNodeShape, kNodeText, kNodeBitmap, kNodeNone };

// --- helpers ---

DisplayObj* D(Value v) {
  // Gives null for a value that is no object, for an object that is not native and for a native
  // object of another class, so callers need a single null test.
  if (!v.is_object()) return nullptr;
  if (v.o->otype != OType::Native) return nullptr;
  return dynamic_cast<DisplayObj*>(v.o);
}
// A null result has two causes: the value is no display object, or it is a wrapper without a node,
// which is how the Stage looks. Use D where the two must be told apart, as container and do_stage
// do.
DisplayObject* N(Value v) {
  DisplayObj* d = D(v);
  return d ? d->node.get() : nullptr;
}
// The static_cast is valid only because the kind is tested just before it, so the two have to stay
// together.
MovieClip* clip_of(Value v) {
  DisplayObject* n = N(v);
  return n && n->kind() == display::ObjectKind::MovieClip ? static_cast<MovieClip*>(n) : nullptr;
}
// A missing argument and an explicit undefined both give dflt, so leaving out a trailing parameter
// and passing undefined for it come to the same thing.
double num(Machine& m, const Value* a, uint32_t n, uint32_t i, double dflt = 0) {
  return i < n && !a[i].is_undefined() ? m.to_number(a[i]) : dflt;
}
// Maps a core node to its script object through the host. Without a host or a node the script sees
// null.
Value wrap(Machine& m, DisplayObject* node) {
  DisplayHost* h = display_host(m);
  return h && node ? h->wrapper(node) : Value::null();
}

// Splits 0xRRGGBB and drops the top byte, because opacity comes separately as a number from 0 to
// 1. Alpha is clamped and then rounded: 0.5 gives 127.5 + 0.5 = 128, and 1.7 gives 255.
Rgba rgb(uint32_t color, double alpha) {
  Rgba c;
  c.r = static_cast<uint8_t>(color >> 16);
  c.g = static_cast<uint8_t>(color >> 8);
  c.b = static_cast<uint8_t>(color);
  c.a = static_cast<uint8_t>(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5);
  return c;
}

// --- EventDispatcher ---

Object* alloc_dispatcher(Machine& m, Class*) {
  // The Native tag is what as_dispatcher, D and E test before they try a dynamic_cast. An object
  // allocated without it would be refused by them, so each allocator here sets it.
  Dispatcher* d = m.alloc<Dispatcher>();
  d->otype = OType::Native;
  return d;
}

Dispatcher* as_dispatcher(Value v) {
  if (!v.is_object() || v.o->otype != OType::Native) return nullptr;
  return dynamic_cast<Dispatcher*>(v.o);
}

// Registers a listener. Type, capture flag and function together identify it: adding the same
// three again does nothing, even when the priority differs.
Value ed_add(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = as_dispatcher(self);
  Value fn = arg(a, n, 1);
  if (!d || !m.is_callable(fn)) return m.throw_error("TypeError", "Error #2007: Parameter listener must be non-null.", 2007);
  // Interned, so that the loop below, ed_remove and dispatch_event can compare event types as
  // pointers.
  Str* type = m.intern(m.to_string(arg(a, n, 0))->s);
  bool capture = m.to_boolean(arg(a, n, 2));
  int priority = m.to_int32(arg(a, n, 3));
  for (auto& l : d->listeners)
    if (l.type == type && l.capture == capture && m.strict_equals(l.fn, fn)) return Value();
  // Higher priority first; equal priorities keep the order they were added in.
  auto at = d->listeners.begin();
  while (at != d->listeners.end() && at->priority >= priority) ++at;
  // With priorities 5 and 0 present, a new 0 goes last and a new 3 goes between them, because the
  // scan passes over entries of equal or higher priority.
  d->listeners.insert(at, Listener{type, fn, capture, priority});
  // Frame events are driven by the host, so the first listener for one of these types signs the
  // wrapper up with the ticker. The ticking flag keeps later listeners from signing it up again
  // and tells the destructor to sign it off. Objects without a node are passed over.
  if (DisplayObj* w = D(self); w && w->node && !w->ticking && w->host &&
      (type->s == u"enterFrame" || type->s == u"exitFrame" || type->s == u"frameConstructed")) {
    w->ticking = true;
    w->host->ticker(w, true);
  }
  return Value();
}
Value ed_remove(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = as_dispatcher(self);
  if (!d) return Value();
  Str* type = m.intern(m.to_string(arg(a, n, 0))->s);
  Value fn = arg(a, n, 1);
  bool capture = m.to_boolean(arg(a, n, 2));
  // The search can stop at the first match, since ed_add refuses a second entry with the same
  // type, capture flag and function.
  for (size_t i = 0; i < d->listeners.size(); ++i)
    if (d->listeners[i].type == type && d->listeners[i].capture == capture && m.strict_equals(d->listeners[i].fn, fn)) {
      d->listeners.erase(d->listeners.begin() + static_cast<long>(i));
      break;
    }
  return Value();
}
Value ed_has(Machine& m, Value self, const Value* a, uint32_t n) {
  Dispatcher* d = as_dispatcher(self);
  return Value::boolean(d && d->listens(m.intern(m.to_string(arg(a, n, 0))->s)));
}
// Asks the object and then its display ancestors, nearest first. The check after the loop serves
// dispatchers that have no node, such as a Timer, for which the loop body does not run.
Value ed_will_trigger(Machine& m, Value self, const Value* a, uint32_t n) {
  Str* type = m.intern(m.to_string(arg(a, n, 0))->s);
  for (DisplayObject* node = N(self); node; node = node->parent()) {
    Dispatcher* d = as_dispatcher(wrap(m, node));
    if (d && d->listens(type)) return Value::boolean(true);
  }
  Dispatcher* d = as_dispatcher(self);
  return Value::boolean(d && d->listens(type));
}
// Script entry to dispatch_event; the result is false if a listener cancelled the event. An event
// without a target is sent as it is. One that has a target was sent before or is being sent right
// now, so a clone goes out and a dispatch still in progress keeps its own target and phase.
Value ed_dispatch(Machine& m, Value self, const Value* a, uint32_t n) {
  Value e = arg(a, n, 0);
  if (!e.is_object() || e.o->otype != OType::Native || !dynamic_cast<EventObj*>(e.o))
    return m.throw_error("TypeError", "Error #2007: Parameter event must be non-null.", 2007);
  EventObj* ev = static_cast<EventObj*>(e.o);
  if (!ev->target.is_nullish()) {
    // Redispatching an event sends a clone, as the reference API does.
    Value c = m.call_public(e, "clone", nullptr, 0);
    if (m.thrown()) return Value();
    // If clone returns something that is not an event, the original one is sent again.
    if (c.is_object() && dynamic_cast<EventObj*>(c.o)) ev = static_cast<EventObj*>(c.o);
  }
  return Value::boolean(dispatch_event(m, self, ev));
}

// --- Event ---

Object* alloc_event(Machine& m, Class*) {
  EventObj* e = m.alloc<EventObj>();
  e->otype = OType::Native;
  return e;
}
EventObj* E(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<EventObj*>(v.o) : nullptr;
}
// Fills the event from the constructor arguments type, bubbles and cancelable. event_clone passes
// the same three in the same order, so the two have to change together.
Value event_init(Machine& m, Value self, const Value* a, uint32_t n) {
  EventObj* e = E(self);
  if (!e) return Value();
  e->type = m.intern(m.to_string(arg(a, n, 0))->s);
  e->bubbles = m.to_boolean(arg(a, n, 1));
  e->cancelable = m.to_boolean(arg(a, n, 2));
  return Value();
}
// One getter serves six properties. native_data is the position of the property in the eprops list
// of install_display, so the cases and that list must stay in step. A target that is still
// undefined reads as null in script.
Value event_get(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = E(self);
  if (!e) return Value();
  switch (m.current_native()->native_data) {
    case 0: return e->type ? Value::string(e->type) : Value::null();
    case 1: return Value::boolean(e->bubbles);
    case 2: return Value::boolean(e->cancelable);
    case 3: return e->target.is_undefined() ? Value::null() : e->target;
    case 4: return e->current_target.is_undefined() ? Value::null() : e->current_target;
    case 5: return Value::integer(e->phase);
    default: return Value();
  }
}
// Case 0 lets the other listeners on the current object run and ends the walk after it. Case 1
// also sets stop_now, which ends the current list at once. Case 2 has an effect only on a
// cancelable event, and dispatch_event reports it by returning false.
Value event_call(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = E(self);
  if (!e) return Value();
  switch (m.current_native()->native_data) {
    case 0: e->stop = true; break;
    case 1: e->stop = e->stop_now = true; break;
    case 2: if (e->cancelable) e->prevented = true; break;
    case 3: return Value::boolean(e->prevented);
  }
  return Value();
}
// Builds the copy from the event's own class, so an event of a derived class stays one. The target
// is not copied, which is what lets ed_dispatch send the result as a fresh event.
Value event_clone(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = E(self);
  if (!e) return Value();
  Value args[3] = {Value::string(e->type), Value::boolean(e->bubbles), Value::boolean(e->cancelable)};
  Value c = m.construct(Value::object(e->cls), args, 3);
  if (m.thrown()) return Value();
  // Subclass fields (MouseEvent positions …) are dynamic or slots: copy them.
  if (c.is_object()) {
    // The slots replace whatever the constructor put there, and dynamic values are added one by
    // one, leaving out entries without a key.
    c.o->slots = e->slots;
    for (auto& d : e->dyn.entries) if (d.key) c.o->dyn.set(d.key, d.value);
  }
  return c;
}
Value event_to_string(Machine& m, Value self, const Value*, uint32_t) {
  EventObj* e = E(self);
  if (!e) return Value();
  std::u16string s = u"[" + (e->cls && e->cls->name ? e->cls->name->s : u"Event") + u" type=\"" + (e->type ? e->type->s : u"") +
                     u"\" bubbles=" + (e->bubbles ? u"true" : u"false") + u" cancelable=" + (e->cancelable ? u"true" : u"false") +
                     u" eventPhase=" + m.to_string(Value::integer(e->phase))->s + u"]";
  return Value::string(m.str(std::move(s)));
}

// --- DisplayObject ---

Object* alloc_display(Machine& m, Class* c) {
  // Creates the script wrapper and, unless the kind turns out to be kNodeNone, the core node
  // behind it. The kind follows from the nearest built-in ancestor of the class, so a movie's own
  // class gets the same sort of node as the class it extends.
  DisplayObj* d = m.alloc<DisplayObj>();
  d->otype = OType::Native;
  DisplayHost* h = display_host(m);
  d->host = h;
  int kind = kNodeClip;
  std::u16string name;
  // Walks from the class towards its bases and stops at the first name from flash.display, or at
  // TextField. A document class that extends Sprite is passed over and the walk ends at Sprite.
  // Other flash.text classes go on to their base: StaticText ends at DisplayObject and so gets no
  // node.
  for (Class* k = c; k; k = k->base) {
    if (k->ns && k->ns->uri->s == u"flash.display" && k->name) { name = k->name->s; break; }
    if (k->ns && k->ns->uri->s == u"flash.text" && k->name && k->name->s == u"TextField") { name = u"TextField"; break; }
  }
  // Names that are not listed keep kNodeClip, so Sprite, MovieClip and Loader get a clip node. The
  // Stage gets none, and a missing node is how container and do_stage recognise it.
  if (name == u"Shape") kind = kNodeShape;
  else if (name == u"TextField") kind = kNodeText;
  else if (name == u"Bitmap") kind = kNodeBitmap;
  else if (name == u"Stage" || name == u"DisplayObject" || name == u"InteractiveObject") kind = kNodeNone;
  // Without a host nothing can make a node, so the wrapper stays empty and its getters answer with
  // defaults. link_display_object receives just the wrapper, so the node has to be stored in it
  // first.
  if (h && kind != kNodeNone) {
    d->node = h->node_for(c, kind);
    link_display_object(m, d);
  }
  return d;
}

// Same order as the props list in install_display, whose index becomes native_data. kMouseX and
// kMouseY must stay last, because properties from kMouseX on are registered without a setter.
enum DoProp { kX, kY, kScaleX, kScaleY, kRotation, kAlpha, kVisible, kWidth, kHeight, kName, kMouseX, kMouseY };

Value do_get(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = N(self);
  int p = m.current_native()->native_data;
  // An object without a node answers with neutral values: 1 for scale and alpha, true for visible,
  // null for the name and 0 for the rest.
  if (!n) {
    if (p == kName) return Value::null();
    if (p == kVisible) return Value::boolean(true);
    return Value::number(p == kScaleX || p == kScaleY || p == kAlpha ? 1 : 0);
  }
  switch (p) {
    case kX: return Value::number(n->x());
    case kY: return Value::number(n->y());
    case kScaleX: return Value::number(n->scale_x());
    case kScaleY: return Value::number(n->scale_y());
    case kRotation: return Value::number(n->rotation());
    case kAlpha: return Value::number(n->alpha());
    case kVisible: return Value::boolean(n->visible());
    case kWidth: return Value::number(n->width());
    case kHeight: return Value::number(n->height());
    case kName: return Value::string(m.str(std::string_view(n->name())));
    case kMouseX: case kMouseY: {
      // The stage gives the mouse in pixels, while nodes work in twips, twenty to the pixel. The
      // position is scaled up, taken into the object's own space and scaled down again, so a mouse
      // at pixel 10 is looked up as 200. Without a stage it counts as the origin.
      display::Stage* st = display_host(m) ? display_host(m)->stage() : nullptr;
      Point mouse = st ? st->mouse() : Point{};
      Point local = n->global_to_local(Point{mouse.x * 20, mouse.y * 20});
      return Value::number((p == kMouseX ? local.x : local.y) / 20.0);
    }
  }
  return Value();
}

Value do_set(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = N(self);
  if (!node) return Value();
  int p = m.current_native()->native_data;
  Value v = arg(a, n, 0);
  // Name and visibility come first because they are not numbers; the other properties share the
  // conversion and the finite check below.
  if (p == kName) { node->set_name(m.to_utf8(v)); return Value(); }
  if (p == kVisible) { node->set_visible(m.to_boolean(v)); return Value(); }
  double d = m.to_number(v);
  if (!std::isfinite(d)) return Value();  // NaN and infinities leave the object where it was
  // At this point the number is known to be finite, so a rejected value does not lock the
  // transform either.
  node->lock_transform();
  switch (p) {
    case kX: node->set_x(d); break;
    case kY: node->set_y(d); break;
    case kScaleX: node->set_scale_x(d); break;
    case kScaleY: node->set_scale_y(d); break;
    case kRotation: node->set_rotation(d); break;
    case kAlpha: node->set_alpha(d); break;
    case kWidth: node->set_width(d); break;
    case kHeight: node->set_height(d); break;
  }
  return Value();
}

// The root clip has no parent in the core, yet scripts expect the Stage there, so it is the one
// parentless node that gets an object back. A detached object gets null.
Value do_parent(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = N(self);
  if (!n) return Value::null();
  if (!n->parent()) {
    DisplayHost* h = display_host(m);
    if (h && h->stage() && n == &h->stage()->root()) return h->stage_object();
    return Value::null();
  }
  return wrap(m, n->parent());
}

// Climbs to the topmost ancestor and compares it with the root of the stage. A detached tree ends
// at some other node and gives false, while the root itself counts as being on the stage.
bool on_stage(Machine& m, DisplayObject* n) {
  DisplayHost* h = display_host(m);
  if (!h || !h->stage() || !n) return false;
  while (n->parent()) n = n->parent();
  return n == &h->stage()->root();
}

// D is used instead of N so that a wrapper without a node can still be answered. An object outside
// the stage's tree has no stage and gets null.
Value do_stage(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObj* d = D(self);
  DisplayHost* h = display_host(m);
  if (!h || !d) return Value::null();
  if (!d->node) return self;  // the Stage itself
  return on_stage(m, d->node.get()) ? h->stage_object() : Value::null();
}
// Objects on the stage share one root, the root clip of the stage, however deep they sit. A
// detached object has none and gets null.
Value do_root(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = N(self);
  if (!n || !on_stage(m, n)) return Value::null();
  return wrap(m, &display_host(m)->stage()->root());
}
Value do_loader_info(Machine& m, Value self, const Value*, uint32_t) {
  Class* c = m.find_class("flash.display.LoaderInfo");
  return c ? m.construct(Value::object(c), nullptr, 0) : Value::null();
}

// This helper and rect_object go through the script constructor, so the result is an ordinary
// object whose public fields are set by the initialisers in install_display. Both take pixels, so
// callers convert from twips first.
Value point_object(Machine& m, double x, double y) {
  Value args[2] = {Value::number(x), Value::number(y)};
  return m.construct(Value::object(m.find_class("flash.geom.Point")), args, 2);
}
Value rect_object(Machine& m, double x, double y, double w, double h) {
  Value args[4] = {Value::number(x), Value::number(y), Value::number(w), Value::number(h)};
  return m.construct(Value::object(m.find_class("flash.geom.Rectangle")), args, 4);
}

// native_data 0 goes from the object's own space to the stage, and 1 goes back. Scripts pass
// pixels and the matrices work in twips, so 10 goes in as 200 and the result is divided by 20.
// Without a node the point comes back unchanged.
Value do_local_global(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = N(self);
  Value p = arg(a, n, 0);
  double x = m.to_number(m.get_public(p, "x")), y = m.to_number(m.get_public(p, "y"));
  if (!node) return point_object(m, x, y);
  Point r;
  if (m.current_native()->native_data == 0) {
    r = node->global_matrix().apply(Point{static_cast<float>(x * 20), static_cast<float>(y * 20)});
  } else {
    r = node->global_to_local(Point{static_cast<float>(x * 20), static_cast<float>(y * 20)});
  }
  return point_object(m, r.x / 20.0, r.y / 20.0);
}

// Gives the box around the object in the space of the argument, or in stage space without one. The
// local box goes through the object's global matrix and then through the inverse of the other
// object's. If that matrix cannot be inverted, the result stays in stage space.
Value do_get_bounds(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = N(self);
  if (!node) return rect_object(m, 0, 0, 0, 0);
  swf::Rect b = node->bounds();
  DisplayObject* space = N(arg(a, n, 0));
  Matrix to = node->global_matrix();
  if (space) {
    Matrix inv;
    if (space->global_matrix().invert(inv)) to = inv * to;
  }
  // Only a box that is empty in both directions gives zeros. A flat line, with a width but no
  // height, is still measured.
  if (b.x_max <= b.x_min && b.y_max <= b.y_min) return rect_object(m, 0, 0, 0, 0);
  float xs[2] = {static_cast<float>(b.x_min), static_cast<float>(b.x_max)}, ys[2] = {static_cast<float>(b.y_min), static_cast<float>(b.y_max)};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // The four corners are all transformed, because after a rotation the extremes can lie at
  // different ones. A box of 200 by 100 twips at the origin, turned by 90 degrees, spans -100 to 0
  // across and 0 to 200 down, which gives x -5, y 0, width 5 and height 10.
  for (float x : xs)
    for (float y : ys) {
      Point p = to.apply(Point{x, y});
      x0 = std::min(x0, double(p.x)); y0 = std::min(y0, double(p.y));
      x1 = std::max(x1, double(p.x)); y1 = std::max(y1, double(p.y));
    }
  return rect_object(m, x0 / 20, y0 / 20, (x1 - x0) / 20, (y1 - y0) / 20);
}

Value do_hit_point(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = N(self);
  if (!node) return Value::boolean(false);
  double x = num(m, a, n, 0), y = num(m, a, n, 1);
  bool shape = m.to_boolean(arg(a, n, 2));
  Point local = node->global_to_local(Point{static_cast<float>(x * 20), static_cast<float>(y * 20)});
  // The point came in as stage pixels and is tested in the object's own space. With the third
  // argument set the node's hit_test decides; otherwise the bounding box does, with its edges
  // counted as inside.
  if (shape) return Value::boolean(node->hit_test(local));
  swf::Rect b = node->bounds();
  return Value::boolean(local.x >= b.x_min && local.x <= b.x_max && local.y >= b.y_min && local.y <= b.y_max);
}

// Both boxes are measured in stage space, since no other object is passed, so they can be compared
// even when the two objects have different parents. The comparison is strict: boxes that merely
// share an edge do not hit.
Value do_hit_object(Machine& m, Value self, const Value* a, uint32_t n) {
  Value mine = do_get_bounds(m, self, nullptr, 0);
  Value other = do_get_bounds(m, arg(a, n, 0), nullptr, 0);
  auto f = [&](Value r, const char* k) { return m.to_number(m.get_public(r, k)); };
  bool hit = f(mine, "x") < f(other, "x") + f(other, "width") && f(other, "x") < f(mine, "x") + f(mine, "width") &&
             f(mine, "y") < f(other, "y") + f(other, "height") && f(other, "y") < f(mine, "y") + f(mine, "height");
  return Value::boolean(hit);
}


// Plain stored properties (blendMode, filters, mouseEnabled …) live as
// dynamic values under a private key.
Value stored_get(Machine& m, Value self, const Value*, uint32_t) {
  if (!self.is_object()) return Value();
  Str* key = m.current_native()->name;
  // The leading control character keeps the stored value apart from an ordinary dynamic property
  // of the same name.
  Str* hidden = m.intern(u"\x01" + key->s);
  if (Value* v = self.o->dyn.find(hidden)) return *v;
  // Until a script sets the property, its default follows from the number given to stored in
  // install_display: 1 is true, 2 is false, 3 an empty array, 4 the string normal, and other
  // numbers null. The array is made anew on each read and is not kept.
  switch (m.current_native()->native_data) {
    case 1: return Value::boolean(true);
    case 2: return Value::boolean(false);
    case 3: return Value::object(m.new_array());
    case 4: return Value::string(m.intern("normal"));
    default: return Value::null();
  }
}
Value stored_set(Machine& m, Value self, const Value* a, uint32_t n) {
  if (!self.is_object()) return Value();
  // Has to build the key exactly as stored_get does, from the name of the native being run, or the
  // value would not be found again.
  Str* hidden = m.intern(u"\x01" + m.current_native()->name->s);
  self.o->dyn.set(hidden, arg(a, n, 0));
  self.o->dyn.entries.back().enumerable = false;
  return Value();
}

// --- DisplayObjectContainer ---

MovieClip* container(Machine& m, Value self) {
  // Gives the clip whose child list the container methods work on, or null for an object that
  // cannot hold children. Callers must handle null, which also comes back for the Stage object
  // when the host has no stage.
  DisplayObj* d = D(self);
  if (d && !d->node) {
    DisplayHost* h = display_host(m);
    return h && h->stage() ? &h->stage()->root() : nullptr;  // the Stage holds the root
  }
  return clip_of(self);
}

void send_added(Machine& m, Value child) {
  // Sent when the child is already in the tree, so the event bubbles through its new ancestors.
  // The place is looked up again afterwards, because a listener may have taken the child off the
  // stage.
  EventObj* e = new_event(m, "flash.events.Event", m.intern("added"), true);
  dispatch_event(m, child, e);
  DisplayObject* n = N(child);
  if (!n || !on_stage(m, n)) return;
  // addedToStage goes to the child and every descendant.
  std::vector<DisplayObject*> todo{n};
  // Uses a stack in place of recursion. Children are pushed in reverse so that the first one comes
  // off first: a parent hears before its children, and siblings hear in index order. An exception
  // that is still pending ends the walk.
  while (!todo.empty() && !m.thrown()) {
    DisplayObject* x = todo.back();
    todo.pop_back();
    Value w = wrap(m, x);
    // Objects without a listener for this type are skipped, so no event is created for them.
    if (Dispatcher* d = as_dispatcher(w); d && d->listens(m.intern("addedToStage")))
      dispatch_event(m, w, new_event(m, "flash.events.Event", m.intern("addedToStage"), false));
    if (x->kind() == display::ObjectKind::MovieClip) {
      auto* c = static_cast<MovieClip*>(x);
      for (size_t i = c->num_children(); i-- > 0;) todo.push_back(c->child_at(i));
    }
  }
}

// Has to run while the child is still attached, since dispatch_event builds its path from the
// parents and on_stage climbs them. remove_node keeps this order.
void send_removed(Machine& m, Value child) {
  dispatch_event(m, child, new_event(m, "flash.events.Event", m.intern("removed"), true));
  DisplayObject* n = N(child);
  if (n && on_stage(m, n)) {
    Value w = child;
    if (Dispatcher* d = as_dispatcher(w); d && d->listens(m.intern("removedFromStage")))
      dispatch_event(m, w, new_event(m, "flash.events.Event", m.intern("removedFromStage"), false));
  }
}

Value add_child_at(Machine& m, Value self, Value child, int64_t index) {
  MovieClip* c = container(m, self);
  DisplayObj* d = D(child);
  if (!d || !d->node) return m.throw_error("TypeError", "Error #2007: Parameter child must be non-null.", 2007);
  if (!c) return m.throw_error("ArgumentError", "Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  // Climbs from the container through its ancestors, so adding an object to itself or to one of
  // its own descendants is refused. Such a link would turn the tree into a loop, and walks along
  // parent, as in on_stage, would not end.
  for (DisplayObject* p = c; p; p = p->parent())
    if (p == d->node.get()) return m.throw_error("ArgumentError", "Error #2150: An object cannot be added as a child to one of its children (or children's children, etc.).", 2150);
  if (d->node->parent()) {
    MovieClip* old = d->node->parent();
    // The child leaves its old place first, which shortens the list by one when the container
    // stays the same. Adding the first of three children again at index 3 therefore has to mean
    // index 2, the end of the two that remain.
    if (old == c && index >= static_cast<int64_t>(c->num_children())) index = static_cast<int64_t>(c->num_children()) - 1;
    old->remove_child(d->node.get());
  }
  if (index < 0 || index > static_cast<int64_t>(c->num_children()))
    return m.throw_error("RangeError", "Error #2006: The supplied index is out of bounds.", 2006);
  d->node->set_placed_by_timeline(false);
  c->add_child_at(d->node, static_cast<size_t>(index));
  // Sent after the insertion, so that parent, stage and root already give the new answers inside
  // the listeners.
  send_added(m, child);
  return child;
}

// Appends: the present count is the index just past the last child. When the object cannot hold
// children, 0 is passed and add_child_at raises the error.
Value dc_add(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  return add_child_at(m, self, arg(a, n, 0), c ? static_cast<int64_t>(c->num_children()) : 0);
}
Value dc_add_at(Machine& m, Value self, const Value* a, uint32_t n) {
  return add_child_at(m, self, arg(a, n, 0), static_cast<int64_t>(num(m, a, n, 1)));
}
// The wrapper is fetched first, as it is both the event target and the return value. The parent is
// compared again after the events, because a listener may already have removed the child or moved
// it elsewhere; then it is left where it is.
Value remove_node(Machine& m, MovieClip* c, DisplayObject* child) {
  Value w = wrap(m, child);
  send_removed(m, w);
  if (child->parent() == c) c->remove_child(child);
  return w;
}
Value dc_remove(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  DisplayObject* child = N(arg(a, n, 0));
  // Only direct children can be removed: a grandchild fails the parent comparison and raises the
  // same error as an unrelated object.
  if (!c || !child || child->parent() != c)
    return m.throw_error("ArgumentError", "Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  return remove_node(m, c, child);
}
Value dc_remove_at(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  double i = num(m, a, n, 0);
  // The fraction is cut off after the range check, so 1.9 means child 1 in a list of two.
  if (!c || i < 0 || i >= c->num_children()) return m.throw_error("RangeError", "Error #2006: The supplied index is out of bounds.", 2006);
  return remove_node(m, c, c->child_at(static_cast<size_t>(i)));
}
Value dc_remove_children(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  if (!c) return Value();
  // Without arguments the range covers the whole list, and an end past the last child is pulled
  // back to it. For an empty container the end becomes -1, so the loop does not run.
  double b = num(m, a, n, 0), e = num(m, a, n, 1, 2147483647.0);
  if (e >= c->num_children()) e = static_cast<double>(c->num_children()) - 1;
  // Counts down, so that a removal does not shift the children still to be visited. For the range
  // 1 to 3 the order is 3, 2, 1. The loop also ends as soon as an exception is pending.
  for (double i = e; i >= b && i >= 0 && !m.thrown(); --i) remove_node(m, c, c->child_at(static_cast<size_t>(i)));
  return Value();
}
Value dc_get_at(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  double i = num(m, a, n, 0);
  if (!c || i < 0 || i >= c->num_children()) return m.throw_error("RangeError", "Error #2006: The supplied index is out of bounds.", 2006);
  return wrap(m, c->child_at(static_cast<size_t>(i)));
}
Value dc_by_name(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  if (!c) return Value::null();
  DisplayObject* child = c->child_by_name(m.to_utf8(arg(a, n, 0)), true);
  return child ? wrap(m, child) : Value::null();
}
Value dc_index(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  DisplayObject* child = N(arg(a, n, 0));
  // A missing container or an argument without a node counts as -1, so these cases and a negative
  // answer from index_of raise one and the same error.
  int i = c && child ? c->index_of(child) : -1;
  if (i < 0) return m.throw_error("ArgumentError", "Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  return Value::integer(i);
}
Value dc_set_index(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  DisplayObject* child = N(arg(a, n, 0));
  double i = num(m, a, n, 1);
  if (!c || !child || child->parent() != c) return m.throw_error("ArgumentError", "Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  // Unlike in add_child_at, the count itself is not a valid index here, because the child is
  // already one of those counted.
  if (i < 0 || i >= c->num_children()) return m.throw_error("RangeError", "Error #2006: The supplied index is out of bounds.", 2006);
  c->set_child_index(child, static_cast<size_t>(i));
  return Value();
}
Value dc_swap(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = container(m, self);
  // Tells swapChildrenAt, whose arguments are indices, from swapChildren, whose arguments are
  // objects. From then on both work with two nodes that must be children of this container.
  bool at = m.current_native()->native_data;
  DisplayObject* x = at ? (c ? c->child_at(static_cast<size_t>(num(m, a, n, 0))) : nullptr) : N(arg(a, n, 0));
  DisplayObject* y = at ? (c ? c->child_at(static_cast<size_t>(num(m, a, n, 1))) : nullptr) : N(arg(a, n, 1));
  if (!c || !x || !y || x->parent() != c || y->parent() != c)
    return m.throw_error("ArgumentError", "Error #2025: The supplied DisplayObject must be a child of the caller.", 2025);
  // Both indices are read before the first move, since that move can change the second one.
  // Swapping A and C in A B C D puts A at 2 and then C at 0, which gives C B A D.
  int ix = c->index_of(x), iy = c->index_of(y);
  c->set_child_index(x, static_cast<size_t>(iy));
  c->set_child_index(y, static_cast<size_t>(ix));
  return Value();
}
Value dc_num(Machine& m, Value self, const Value*, uint32_t) {
  MovieClip* c = container(m, self);
  return Value::integer(c ? static_cast<int32_t>(c->num_children()) : 0);
}
// Climbs from the argument, so an object contains itself. The Stage has no node to compare with;
// for it the test is whether the climb ends at the root of the stage.
Value dc_contains(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* me = N(self);
  DisplayObj* d = D(self);
  for (DisplayObject* x = N(arg(a, n, 0)); x; x = x->parent())
    if (x == me || (d && !d->node && !x->parent() && on_stage(m, x))) return Value::boolean(true);
  return Value::boolean(false);
}

// --- MovieClip ---

Value mc_frame(Machine& m, Value self, const Value*, uint32_t) {
  MovieClip* c = clip_of(self);
  if (!c) return Value::integer(m.current_native()->native_data == 0 ? 1 : 1);
  switch (m.current_native()->native_data) {
    // The cases follow the frame_props list in install_display. Frames count from 1 in script, so
    // a current frame of 0 in the core is shown as 1.
    case 0: return Value::integer(static_cast<int32_t>(std::max<uint32_t>(c->current_frame(), 1)));
    case 1: return Value::integer(static_cast<int32_t>(c->total_frames()));
    case 2: return Value::integer(static_cast<int32_t>(c->frames_loaded()));
    case 3: return Value::boolean(c->playing());
    default: {
      // A frame without a label gives null, not an empty string.
      std::string_view l = c->current_label();
      return l.empty() ? Value::null() : Value::string(m.str(l));
    }
  }
}
Value mc_play(Machine& m, Value self, const Value*, uint32_t) {
  MovieClip* c = clip_of(self);
  if (!c) return Value();
  switch (m.current_native()->native_data) {
    case 0: c->play(); break;
    case 1: c->stop(); break;
    case 2: c->next_frame(); break;
    case 3: c->prev_frame(); break;
  }
  return Value();
}
Value mc_goto(Machine& m, Value self, const Value* a, uint32_t n) {
  MovieClip* c = clip_of(self);
  if (!c) return Value();
  bool and_play = m.current_native()->native_data;
  Value f = arg(a, n, 0);
  // A string that parse_index accepts, such as 5, is taken as a frame number. Other strings are
  // looked up as labels, and an unknown label raises an error and leaves it to the script to catch
  // it.
  if (f.is_string()) {
    uint32_t idx;
    if (parse_index(f.s->s, idx)) c->goto_frame(idx, and_play);
    else if (!c->goto_label(utf16_to_utf8(f.s->s), and_play))
      return m.throw_error("ArgumentError", "Error #2109: Frame label " + utf16_to_utf8(f.s->s) + " not found in scene.", 2109);
  } else {
    // Frames count from 1, so 0 and negative numbers go to frame 1, 2.7 is cut to 2, and NaN or
    // infinity is ignored.
    double d = m.to_number(f);
    if (std::isfinite(d)) c->goto_frame(static_cast<uint32_t>(std::max(1.0, d)), and_play);
  }
  return Value();
}
Value mc_add_frame_script(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObj* d = D(self);
  if (!d) return Value();
  // Arguments come in pairs of frame and function, and a last one without a partner is ignored.
  // Scripts count frames from 0 here while the map counts from 1, so a script given for frame 0 is
  // stored under 1. A null function removes the entry.
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    uint32_t frame = m.to_uint32(a[i]) + 1;
    if (a[i + 1].is_nullish()) d->frame_scripts.erase(frame);
    else d->frame_scripts[frame] = a[i + 1];
  }
  return Value();
}

// --- Graphics ---

struct GraphicsObj : Object {
  Value owner;  // the display object drawn into
  double pen_x = 0, pen_y = 0;  // cubicCurveTo starts here
  // Marking the owner means that a script which holds on to just the Graphics object also keeps
  // the display object it draws into.
  void trace(Machine& m) override {
    Object::trace(m);
    m.mark(owner);
  }
};

Object* alloc_graphics(Machine& m, Class*) {
  GraphicsObj* g = m.alloc<GraphicsObj>();
  g->otype = OType::Native;
  return g;
}

display::Graphics* G(Value self) {
  if (!self.is_object() || self.o->otype != OType::Native) return nullptr;
  auto* g = dynamic_cast<GraphicsObj*>(self.o);
  if (!g) return nullptr;
  // The drawing surface is looked up from the owner on each call and not cached. Clips and shapes
  // have one; other kinds of node give null, and the drawing methods then return without doing
  // anything.
  DisplayObject* n = N(g->owner);
  if (!n) return nullptr;
  if (n->kind() == display::ObjectKind::MovieClip) return &static_cast<MovieClip*>(n)->graphics();
  if (n->kind() == display::ObjectKind::Shape) return &static_cast<display::ShapeObject*>(n)->graphics();
  return nullptr;
}

Value do_graphics(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObj* d = D(self);
  if (!d) return Value::null();
  // Created on the first read and then kept in the wrapper, so later reads give the same object
  // and the pen position in it carries over. The owner is set right away because G finds the
  // surface through it.
  if (!d->graphics) {
    Class* c = m.find_class("flash.display.Graphics");
    GraphicsObj* g = static_cast<GraphicsObj*>(m.instantiate(c));
    g->owner = self;
    d->graphics = g;
  }
  return Value::object(d->graphics);
}

// An unchecked cast. Use it only after G(self) has returned a surface, which proves that self is a
// GraphicsObj.
GraphicsObj* GO(Value self) { return static_cast<GraphicsObj*>(self.o); }

Value gr_simple(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  int op = m.current_native()->native_data;
  // moveTo, lineTo and curveTo leave the pen where they end, and gr_cubic needs that position as
  // its start. For curveTo the end is the second pair of numbers, after the control point.
  if (op == 3 || op == 4) { GO(self)->pen_x = num(m, a, n, 0); GO(self)->pen_y = num(m, a, n, 1); }
  if (op == 5) { GO(self)->pen_x = num(m, a, n, 2); GO(self)->pen_y = num(m, a, n, 3); }
  // The case numbers are the positions in the gnames list of install_display. Coordinates are
  // passed on as the script gave them, and a missing fill alpha counts as 1, which is opaque.
  switch (op) {
    case 0: g->clear(); break;
    case 1: g->begin_fill(rgb(m.to_uint32(arg(a, n, 0)), num(m, a, n, 1, 1))); break;
    case 2: g->end_fill(); break;
    case 3: g->move_to(num(m, a, n, 0), num(m, a, n, 1)); break;
    case 4: g->line_to(num(m, a, n, 0), num(m, a, n, 1)); break;
    case 5: g->curve_to(num(m, a, n, 0), num(m, a, n, 1), num(m, a, n, 2), num(m, a, n, 3)); break;
    case 6: g->draw_rect(num(m, a, n, 0), num(m, a, n, 1), num(m, a, n, 2), num(m, a, n, 3)); break;
    case 7: g->draw_circle(num(m, a, n, 0), num(m, a, n, 1), num(m, a, n, 2)); break;
    case 8: g->draw_ellipse(num(m, a, n, 0), num(m, a, n, 1), num(m, a, n, 2), num(m, a, n, 3)); break;
  }
  return Value();
}

// A name that is not known falls back to round, here and in join_of, which is also what
// gr_line_style uses when the argument is missing.
render::Cap cap_of(const std::u16string& s) {
  return s == u"none" ? render::Cap::None : s == u"square" ? render::Cap::Square : render::Cap::Round;
}
render::Join join_of(const std::u16string& s) {
  return s == u"bevel" ? render::Join::Bevel : s == u"miter" ? render::Join::Miter : render::Join::Round;
}

Value gr_line_style(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  // A thickness that is missing, undefined or NaN means that no line is wanted, and the remaining
  // arguments are not read.
  if (n == 0 || a[0].is_undefined() || std::isnan(m.to_number(a[0]))) {
    g->line_style(-1, Rgba{});
    return Value();
  }
  // The scale mode becomes two flags: normal sets both, horizontal the first, vertical the second,
  // and none or an unknown name sets neither. A missing alpha counts as 1.
  std::u16string scale = n > 4 && !a[4].is_nullish() ? m.to_string(a[4])->s : u"normal";
  g->line_style(num(m, a, n, 0), rgb(m.to_uint32(arg(a, n, 1)), num(m, a, n, 2, 1)), m.to_boolean(arg(a, n, 3)),
                scale == u"normal" || scale == u"horizontal", scale == u"normal" || scale == u"vertical",
                n > 5 && !a[5].is_nullish() ? cap_of(m.to_string(a[5])->s) : render::Cap::Round,
                n > 6 && !a[6].is_nullish() ? join_of(m.to_string(a[6])->s) : render::Join::Round, num(m, a, n, 7, 3));
  return Value();
}

// Reads a script Matrix, or another object with these six fields, into the core's own type. If the
// value is no object the caller's default is returned, and that default differs between callers.
Matrix matrix_of(Machine& m, Value v, Matrix dflt) {
  if (!v.is_object()) return dflt;
  Matrix r;
  r.a = m.to_number(m.get_public(v, "a"));
  r.b = m.to_number(m.get_public(v, "b"));
  r.c = m.to_number(m.get_public(v, "c"));
  r.d = m.to_number(m.get_public(v, "d"));
  r.tx = m.to_number(m.get_public(v, "tx"));
  r.ty = m.to_number(m.get_public(v, "ty"));
  return r;
}

// Returns a copy, so a caller's loop is not disturbed if the script's own list changes meanwhile.
// A value that is neither an Array nor a Vector gives an empty list, which callers treat as
// nothing to draw.
std::vector<Value> items_of(Value v) {
  if (v.is_object() && (v.o->otype == OType::Array || v.o->otype == OType::Vector)) return static_cast<Array*>(v.o)->items;
  return {};
}

Value gr_gradient(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  bool line = m.current_native()->native_data;
  std::u16string type = m.to_string(arg(a, n, 0))->s;
  auto colors = items_of(arg(a, n, 1)), alphas = items_of(arg(a, n, 2)), ratios = items_of(arg(a, n, 3));
  std::vector<render::GradientStop> stops;
  // Takes at most 15 colours. A missing alpha counts as 1, and missing ratios spread the colours
  // evenly: three colours get 0, 127 and 255. The divisor is held at 1 or more, so a single colour
  // does not divide by zero.
  for (size_t i = 0; i < colors.size() && i < 15; ++i) {
    render::GradientStop s;
    s.color = rgb(m.to_uint32(colors[i]), i < alphas.size() ? m.to_number(alphas[i]) : 1);
    s.ratio = static_cast<uint8_t>(std::clamp(i < ratios.size() ? m.to_number(ratios[i]) : 255.0 * i / std::max<size_t>(1, colors.size() - 1), 0.0, 255.0));
    stops.push_back(s);
  }
  // Without a matrix the gradient covers a box of 100 by 100 centred on 50, 50. The scale of 100 /
  // 1638.4, divided by 20 below and multiplied by the 32768 units of the gradient square, comes
  // back to 100.
  Matrix mat = matrix_of(m, arg(a, n, 4), Matrix{100.0 / 1638.4, 0, 0, 100.0 / 1638.4, 50, 50});
  // Scripts' gradient boxes span -819.2..819.2 pixels; the drawing API's
  // gradient square is 32768 units across.
  mat.a /= 20;
  mat.b /= 20;
  mat.c /= 20;
  mat.d /= 20;
  std::u16string spread = n > 5 && !a[5].is_nullish() ? m.to_string(a[5])->s : u"pad";
  std::u16string interp = n > 6 && !a[6].is_nullish() ? m.to_string(a[6])->s : u"rgb";
  double focal = num(m, a, n, 7, 0);
  // A radial gradient whose focal point is 0 is a plain one, so the focal kind is chosen only for
  // another value. Type names other than radial are drawn as linear.
  auto kind = type == u"radial" ? (focal != 0 ? render::Paint::Kind::Focal : render::Paint::Kind::Radial) : render::Paint::Kind::Linear;
  if (line) return Value();  // gradient strokes draw with the solid colour already set
  g->begin_gradient_fill(kind, std::move(stops), mat,
                         spread == u"reflect" ? render::Spread::Reflect : spread == u"repeat" ? render::Spread::Repeat : render::Spread::Pad,
                         interp == u"linearRGB" ? render::Interpolation::LinearRgb : render::Interpolation::Rgb, static_cast<float>(focal));
  return Value();
}

// Declared ahead because the body needs BitmapDataObj, which is defined further down.
std::shared_ptr<const render::Bitmap> bitmap_of(Value v);

Value gr_bitmap_fill(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  auto bmp = bitmap_of(arg(a, n, 0));
  if (!bmp) return m.throw_error("TypeError", "Error #2007: Parameter bitmap must be non-null.", 2007);
  // When they are left out, the matrix is the identity, the third argument true and the fourth
  // false.
  g->begin_bitmap_fill(bmp, matrix_of(m, arg(a, n, 1), Matrix{}), n > 2 ? m.to_boolean(a[2]) : true, m.to_boolean(arg(a, n, 3)));
  return Value();
}

Value gr_round_rect(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  double x = num(m, a, n, 0), y = num(m, a, n, 1), w = num(m, a, n, 2), h = num(m, a, n, 3);
  // Scripts give the full width and height of the corner ellipse, so each is halved to a radius
  // and held to half the side. A missing height takes the value of the width. For a box 100 wide
  // and 20 high with a corner of 40, rx is 20 and ry is 10.
  double rx = std::min(num(m, a, n, 4) / 2, w / 2), ry = std::min(num(m, a, n, 5, num(m, a, n, 4)) / 2, h / 2);
  if (rx <= 0 || ry <= 0) { g->draw_rect(x, y, w, h); return Value(); }
  // Starts just after the top left corner and goes round clockwise. Each corner is one quadratic
  // curve with the corner of the plain box as its control point, and the last curve ends at the
  // starting point, which closes the outline.
  g->move_to(x + rx, y);
  g->line_to(x + w - rx, y);
  g->curve_to(x + w, y, x + w, y + ry);
  g->line_to(x + w, y + h - ry);
  g->curve_to(x + w, y + h, x + w - rx, y + h);
  g->line_to(x + rx, y + h);
  g->curve_to(x, y + h, x, y + h - ry);
  g->line_to(x, y + ry);
  g->curve_to(x, y, x + rx, y);
  return Value();
}

// A cubic split into quadratics at its midpoints: close enough at screen size.
void cubic(display::Graphics* g, double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x, double y) {
  // The number of quadratics per cubic. More parts follow the curve more closely and cost one
  // curve_to each.
  const int parts = 4;
  // Holds the end of the piece drawn last. The next piece is computed from this very point, so no
  // gap opens between them.
  double px = x0, py = y0;
  for (int i = 1; i <= parts; ++i) {
    double t0 = double(i - 1) / parts, t1 = double(i) / parts, tm = (t0 + t1) / 2;
    auto at = [&](double t, double p0, double p1, double p2, double p3) {
      double u = 1 - t;
      return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    double ex = at(t1, x0, c1x, c2x, x), ey = at(t1, y0, c1y, c2y, y);
    // A quadratic at its middle is a quarter of each end plus half of the control point, so the
    // control point is twice the middle minus the average of the ends. With ends 0 and 10 and a
    // middle of 8 that is 16 - 5 = 11.
    double mx = at(tm, x0, c1x, c2x, x), my = at(tm, y0, c1y, c2y, y);
    // Control point of the quadratic through (px,py), (mx,my) at t=0.5 and (ex,ey).
    g->curve_to(2 * mx - (px + ex) / 2, 2 * my - (py + ey) / 2, ex, ey);
    px = ex;
    py = ey;
  }
}

Value gr_cubic(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  // The start comes from the pen position that gr_simple and gr_draw_path also maintain. The end
  // is stored back below, so that several cubicCurveTo calls in a row join up.
  GraphicsObj* go = GO(self);
  cubic(g, go->pen_x, go->pen_y, num(m, a, n, 0), num(m, a, n, 1), num(m, a, n, 2), num(m, a, n, 3), num(m, a, n, 4), num(m, a, n, 5));
  go->pen_x = num(m, a, n, 4);
  go->pen_y = num(m, a, n, 5);
  return Value();
}

Value gr_draw_path(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  auto cmds = items_of(arg(a, n, 0)), data = items_of(arg(a, n, 1));
  size_t k = 0;
  double px = 0, py = 0;
  // Takes the next number from the data and gives 0 once the list has run out, so a short list is
  // not read past its end. The calls below depend on their order, x before y, because each one
  // moves k forward.
  auto d = [&]() { return k < data.size() ? m.to_number(data[k++]) : 0.0; };
  for (const Value& c : cmds) {
    // These are the numbers of GraphicsPathCommand. The wide forms 4 and 5 carry two extra
    // numbers, which are read and dropped to keep the data in step with the commands. An unknown
    // command takes no data.
    switch (m.to_int32(c)) {
      case 1: px = d(); py = d(); g->move_to(px, py); break;
      case 2: px = d(); py = d(); g->line_to(px, py); break;
      case 3: { double cx = d(), cy = d(); px = d(); py = d(); g->curve_to(cx, cy, px, py); break; }
      case 4: { d(); d(); px = d(); py = d(); g->move_to(px, py); break; }
      case 5: { d(); d(); px = d(); py = d(); g->line_to(px, py); break; }
      case 6: {
        double c1x = d(), c1y = d(), c2x = d(), c2y = d(), x = d(), y = d();
        cubic(g, px, py, c1x, c1y, c2x, c2y, x, y);
        px = x;
        py = y;
        break;
      }
      default: break;
    }
  }
  // Leaves the pen at the end of the path, so that a cubicCurveTo that follows continues from
  // there.
  GO(self)->pen_x = px;
  GO(self)->pen_y = py;
  return Value();
}

Value gr_draw_triangles(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = G(self);
  if (!g) return Value();
  auto v = items_of(arg(a, n, 0)), idx = items_of(arg(a, n, 1));
  // Vertex i is the pair at 2i and 2i + 1. A coordinate beyond the end of the list reads as 0.
  auto pt = [&](size_t i, double& x, double& y) {
    x = 2 * i < v.size() ? m.to_number(v[2 * i]) : 0;
    y = 2 * i + 1 < v.size() ? m.to_number(v[2 * i + 1]) : 0;
  };
  // Without indices the vertices are used in order, three to a triangle: twelve numbers are six
  // vertices and so two triangles. With indices their number decides, and triangles can share
  // vertices.
  size_t count = idx.empty() ? v.size() / 2 : idx.size();
  for (size_t t = 0; t + 2 < count + 0 || t + 2 == count; t += 3) {
    if (t + 2 >= count) break;
    double x, y;
    for (int k = 0; k < 3; ++k) {
      size_t i = idx.empty() ? t + k : m.to_uint32(idx[t + k]);
      pt(i, x, y);
      if (k == 0) g->move_to(x, y); else g->line_to(x, y);
    }
    // Draws back to the first vertex, so that the outline is closed for a stroke as well as for a
    // fill.
    size_t i0 = idx.empty() ? t : m.to_uint32(idx[t]);
    pt(i0, x, y);
    g->line_to(x, y);
  }
  return Value();
}

// --- BitmapData and Bitmap ---

struct BitmapDataObj : Object {
  // bitmap_of hands this out as a shared pointer, so pixels written here are seen by those who
  // hold it without a copy. It is null until bd_init has run and again after dispose, so methods
  // have to test it before they touch pixels.
  std::shared_ptr<render::Bitmap> bitmap;
  bool transparent = true;
  // Bitmaps showing these pixels: changed pixels mean they must redraw.
  std::vector<std::weak_ptr<display::DisplayObject>> shown_by;
  // To be called after pixels were written. The pointers are weak so that this list does not keep
  // display nodes alive, and nodes that are gone are passed over.
  void touched() {
    for (auto& w : shown_by)
      if (auto node = w.lock()) node->invalidate();
  }
};

Object* alloc_bitmapdata(Machine& m, Class*) {
  BitmapDataObj* b = m.alloc<BitmapDataObj>();
  b->otype = OType::Native;
  return b;
}
BitmapDataObj* BD(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<BitmapDataObj*>(v.o) : nullptr;
}
std::shared_ptr<const render::Bitmap> bitmap_of(Value v) {
  BitmapDataObj* b = BD(v);
  return b ? b->bitmap : nullptr;
}

// Pixels are premultiplied RGBA; scripts speak straight ARGB.
uint32_t get_argb(const render::Bitmap& b, int x, int y) {
  const uint8_t* p = b.row(y) + x * 4;
  uint32_t a = p[3];
  // A fully transparent pixel has lost its colour, so it reads as 0. Returning here also keeps the
  // division below away from zero.
  if (a == 0) return 0;
  // Undoes the premultiplication and rounds to nearest: a stored 64 at alpha 128 becomes (16320 +
  // 64) / 128 = 128. The cap at 255 is for a channel that is stored larger than its alpha and
  // would otherwise spill into the next byte.
  auto un = [&](uint8_t c) { return static_cast<uint32_t>(std::min(255u, (c * 255u + a / 2) / a)); };
  return a << 24 | un(p[0]) << 16 | un(p[1]) << 8 | un(p[2]);
}
void set_argb(render::Bitmap& b, int x, int y, uint32_t argb, bool transparent) {
  uint8_t* p = b.row(y) + x * 4;
  // An opaque bitmap ignores the alpha in the colour and stores 255, and with that value the
  // multiplication below leaves the colours as they are.
  uint32_t a = transparent ? argb >> 24 : 255;
  // Rounds to nearest: 128 at alpha 128 is (16384 + 127) / 255 = 64, which get_argb turns back
  // into 128.
  auto pre = [&](uint32_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  p[0] = pre(argb >> 16 & 255);
  p[1] = pre(argb >> 8 & 255);
  p[2] = pre(argb & 255);
  p[3] = static_cast<uint8_t>(a);
}

Value bd_init(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  double w = num(m, a, n, 0), h = num(m, a, n, 1);
  // Written as a negated test so that NaN, for which these comparisons are false, is refused too.
  // Each side may be up to 8191 and the area up to 16777215, so 4096 by 4096, which is one pixel
  // more, is refused as well.
  if (!(w >= 1 && h >= 1 && w <= 8191 && h <= 8191 && w * h <= 16777215))
    return m.throw_error("ArgumentError", "Error #2015: Invalid BitmapData.", 2015);
  // Left out, the third argument means a bitmap with alpha and the fourth a white, fully opaque
  // fill. The transparent flag must be known before the fill, because set_argb depends on it.
  b->transparent = n > 2 ? m.to_boolean(a[2]) : true;
  uint32_t fill = n > 3 ? m.to_uint32(a[3]) : 0xFFFFFFFF;
  b->bitmap = std::make_shared<render::Bitmap>(static_cast<int>(w), static_cast<int>(h));
  for (int y = 0; y < b->bitmap->height(); ++y)
    for (int x = 0; x < b->bitmap->width(); ++x) set_argb(*b->bitmap, x, y, fill, b->transparent);
  return Value();
}
Value bd_size(Machine& m, Value self, const Value*, uint32_t) {
  BitmapDataObj* b = BD(self);
  // Without pixels, as after dispose, the four properties that share this getter give 0 and raise
  // no error.
  if (!b || !b->bitmap) return Value::integer(0);
  switch (m.current_native()->native_data) {
    case 0: return Value::integer(b->bitmap->width());
    case 1: return Value::integer(b->bitmap->height());
    case 2: return Value::boolean(b->transparent);
    default: return rect_object(m, 0, 0, b->bitmap->width(), b->bitmap->height());
  }
}
Value bd_get_pixel(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  int x = m.to_int32(arg(a, n, 0)), y = m.to_int32(arg(a, n, 1));
  if (!b || !b->bitmap || x < 0 || y < 0 || x >= b->bitmap->width() || y >= b->bitmap->height()) return Value::integer(0);
  uint32_t v = get_argb(*b->bitmap, x, y);
  // getPixel, registered with 0, returns the colour alone; getPixel32 keeps alpha in the top byte.
  // A point outside the bitmap has already returned 0.
  if (m.current_native()->native_data == 0) v &= 0xFFFFFF;
  return Value::uinteger(v);
}
Value bd_set_pixel(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  int x = m.to_int32(arg(a, n, 0)), y = m.to_int32(arg(a, n, 1));
  if (!b || !b->bitmap || x < 0 || y < 0 || x >= b->bitmap->width() || y >= b->bitmap->height()) return Value();
  uint32_t v = m.to_uint32(arg(a, n, 2));
  // setPixel takes no alpha, so the pixel is made opaque. Without this 0x00FF0000 would be stored
  // as fully transparent and its red multiplied away to 0.
  if (m.current_native()->native_data == 0) v |= 0xFF000000;
  set_argb(*b->bitmap, x, y, v, b->transparent);
  b->touched();
  return Value();
}
// A script rectangle converted to integers. It is not clipped here, since the bitmap is not known
// yet; bd_fill_rect and bd_copy_pixels do that themselves.
struct IRect4 { int x, y, w, h; };
IRect4 rect_arg(Machine& m, Value r) {
  return {m.to_int32(m.get_public(r, "x")), m.to_int32(m.get_public(r, "y")), m.to_int32(m.get_public(r, "width")),
          m.to_int32(m.get_public(r, "height"))};
}
Value bd_fill_rect(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  if (!b || !b->bitmap) return Value();
  IRect4 r = rect_arg(m, arg(a, n, 0));
  uint32_t color = m.to_uint32(arg(a, n, 1));
  // Runs over the overlap of rectangle and bitmap: x -5 with width 20 fills columns 0 to 14. If
  // there is no overlap, the loops do not run.
  for (int y = std::max(0, r.y); y < std::min(b->bitmap->height(), r.y + r.h); ++y)
    for (int x = std::max(0, r.x); x < std::min(b->bitmap->width(), r.x + r.w); ++x) set_argb(*b->bitmap, x, y, color, b->transparent);
  b->touched();
  return Value();
}
Value bd_copy_pixels(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  BitmapDataObj* src = BD(arg(a, n, 0));
  if (!b || !b->bitmap || !src || !src->bitmap) return Value();
  IRect4 r = rect_arg(m, arg(a, n, 1));
  int dx = m.to_int32(m.get_public(arg(a, n, 2), "x")), dy = m.to_int32(m.get_public(arg(a, n, 2), "y"));
  render::Bitmap copy = *src->bitmap;  // source and destination may be one bitmap
  // Each pixel is checked against both bitmaps and skipped if it falls outside either. The four
  // bytes are copied as they are stored, alpha included, so the source replaces what was there and
  // is not blended with it.
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      int sx = r.x + x, sy = r.y + y, tx = dx + x, ty = dy + y;
      if (sx < 0 || sy < 0 || sx >= copy.width() || sy >= copy.height()) continue;
      if (tx < 0 || ty < 0 || tx >= b->bitmap->width() || ty >= b->bitmap->height()) continue;
      std::memcpy(b->bitmap->row(ty) + tx * 4, copy.row(sy) + sx * 4, 4);
    }
  b->touched();
  return Value();
}
Value bd_dispose(Machine&, Value self, const Value*, uint32_t) {
  // Only this object's hold on the pixels ends. Another holder of the shared pointer keeps them
  // alive until it lets go too.
  if (BitmapDataObj* b = BD(self)) b->bitmap.reset();
  return Value();
}
Value bd_clone(Machine& m, Value self, const Value*, uint32_t) {
  BitmapDataObj* b = BD(self);
  if (!b || !b->bitmap) return Value::null();
  BitmapDataObj* c = static_cast<BitmapDataObj*>(m.instantiate(b->cls));
  // The pixels themselves are copied, so later writes to one bitmap do not show in the other. The
  // list of Bitmaps to redraw is not carried over, because those show the original.
  c->bitmap = std::make_shared<render::Bitmap>(*b->bitmap);
  c->transparent = b->transparent;
  return Value::object(c);
}
// Registered for methods that scripts may call but that have no effect here. The script gets
// undefined and carries on.
Value bd_noop(Machine&, Value, const Value*, uint32_t) { return Value(); }

// draw(source, matrix): renders a display object (in its own space, its own
// transform left out) or another bitmap onto this one with the renderer
// that draws the screen.
Value bd_draw(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = BD(self);
  if (!b || !b->bitmap) return Value();
  Matrix place = matrix_of(m, arg(a, n, 1), Matrix{});
  int w = b->bitmap->width(), h = b->bitmap->height();
  if (BitmapDataObj* src = BD(arg(a, n, 0))) {
    if (!src->bitmap) return Value();
    // The copy is taken first, so that a bitmap can be drawn onto itself without reading pixels
    // that were already changed.
    render::Bitmap copy = *src->bitmap;
    // The offset is rounded to whole pixels, so that source and destination pixels match one to
    // one.
    int dx = static_cast<int>(std::lround(place.tx)), dy = static_cast<int>(std::lround(place.ty));
    for (int y = 0; y < copy.height(); ++y)
      for (int x = 0; x < copy.width(); ++x) {
        int tx = x + dx, ty = y + dy;
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        const uint8_t* s = copy.row(y) + x * 4;
        // For a source channel of 64 at alpha 128 over a value of 200 the loop below gives 64 +
        // 200 * 127 / 255 = 163. Alpha goes through the same sum. s points into the copy, so the
        // source alpha stays the same while d is written.
        uint8_t* d = b->bitmap->row(ty) + tx * 4;
        // Premultiplied source-over.
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + d[c] * (255 - s[3]) / 255);
      }
    b->touched();
    return Value();
  }
  DisplayObject* node = N(arg(a, n, 0));
  if (!node) return m.throw_error("TypeError", "Error #2007: Parameter source must be non-null.", 2007);
  // The present pixels go onto the canvas first, so that the node is blended over them, and the
  // finished canvas is copied back afterwards. Both buffers must have the same size, four bytes to
  // a pixel and no padding between rows.
  render::Canvas canvas(w, h);
  std::memcpy(canvas.pixels(), b->bitmap->data(), static_cast<size_t>(w) * h * 4);
  render::Renderer renderer(canvas);
  display::DrawContext ctx(&renderer, 1.0f);
  // Nodes draw in twips, so the scale to pixels acts first and the script's matrix after it. A
  // point at 40 twips becomes pixel 2, and a matrix that moves by 5 puts it at 7.
  ctx.matrix = place * Matrix::scale(1 / 20.0, 1 / 20.0);
  node->draw(ctx);
  std::memcpy(b->bitmap->data(), canvas.pixels(), static_cast<size_t>(w) * h * 4);
  b->touched();
  return Value();
}

Value bitmap_init(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObj* d = D(self);
  if (!d || !d->node || d->node->kind() != display::ObjectKind::Bitmap) return Value();
  // If the first argument is no BitmapData, or one that was disposed, the node is given null.
  static_cast<display::BitmapObject*>(d->node.get())->set_bitmap(bitmap_of(arg(a, n, 0)));
  // Enters the node in the list that touched goes through, so that later pixel writes make it
  // redraw.
  if (BitmapDataObj* data = BD(arg(a, n, 0))) data->shown_by.push_back(d->node);
  // The node receives just the pixels, so the script object is kept here under a hidden key for
  // bitmap_data to return.
  self.o->dyn.set(m.intern("\x01" "bitmapData"), arg(a, n, 0));
  return Value();
}
Value bitmap_data(Machine& m, Value self, const Value* a, uint32_t n) {
  if (m.current_native()->native_data) return bitmap_init(m, self, a, n);
  Value* v = self.o->dyn.find(m.intern("\x01" "bitmapData"));
  return v ? *v : Value::null();
}

// --- TextField and TextFormat ---

display::EditText* T(Value v) {
  DisplayObject* n = N(v);
  return n && n->kind() == display::ObjectKind::EditText ? static_cast<display::EditText*>(n) : nullptr;
}

// Same order as the tprops list in install_display, whose index becomes native_data. kTextWidth,
// kTextHeight and kLength are registered without a setter.
enum TextProp { kText, kHtml, kColor, kTextWidth, kTextHeight, kBorder, kBackground, kWordWrap, kMultiline, kSelectable, kLength, kBorderColor, kBackgroundColor };

Value tf_get(Machine& m, Value self, const Value*, uint32_t) {
  display::EditText* t = T(self);
  if (!t) return Value();
  auto color = [](Rgba c) { return Value::integer(c.r << 16 | c.g << 8 | c.b); };
  switch (m.current_native()->native_data) {
    case kText: return Value::string(m.str(std::string_view(t->text())));
    // When the field has no HTML text, its plain text is returned in place of an empty string.
    case kHtml: return Value::string(m.str(std::string_view(t->html_text().empty() ? t->text() : t->html_text())));
    case kColor: return color(t->format().color);
    case kTextWidth: return Value::number(t->text_width());
    case kTextHeight: return Value::number(t->text_height());
    case kBorder: return Value::boolean(t->border);
    case kBackground: return Value::boolean(t->background);
    case kWordWrap: return Value::boolean(t->word_wrap);
    case kMultiline: return Value::boolean(t->multiline);
    case kSelectable: return Value::boolean(t->selectable);
    // The core stores UTF-8 while script strings are counted in UTF-16 units, so the text is
    // converted before counting: é takes two bytes and counts 1, and most emoji take four bytes
    // and count 2.
    case kLength: return Value::integer(static_cast<int32_t>(utf8_to_utf16(t->text()).size()));
    case kBorderColor: return color(t->border_color);
    case kBackgroundColor: return color(t->background_color);
  }
  return Value();
}
Value tf_set(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = T(self);
  if (!t) return Value();
  Value v = arg(a, n, 0);
  // Writes the three colour bytes and leaves the alpha of c as it was.
  auto color = [&](Rgba& c) {
    uint32_t x = m.to_uint32(v);
    c.r = static_cast<uint8_t>(x >> 16); c.g = static_cast<uint8_t>(x >> 8); c.b = static_cast<uint8_t>(x);
  };
  switch (m.current_native()->native_data) {
    case kText: t->set_text(v.is_nullish() ? std::string() : m.to_utf8(v)); break;
    case kHtml: t->set_html_text(v.is_nullish() ? std::string() : m.to_utf8(v)); break;
    // The format is read, changed and written back as a whole, so the font, size and other
    // settings survive a change of colour.
    case kColor: { display::TextFormat f = t->format(); color(f.color); t->set_format(f); break; }
    case kBorder: t->border = m.to_boolean(v); break;
    case kBackground: t->background = m.to_boolean(v); break;
    case kWordWrap: t->word_wrap = m.to_boolean(v); break;
    case kMultiline: t->multiline = m.to_boolean(v); break;
    case kSelectable: t->selectable = m.to_boolean(v); break;
    case kBorderColor: color(t->border_color); break;
    case kBackgroundColor: color(t->background_color); break;
  }
  // Border, background and the other flags are plain fields that trigger nothing by themselves, so
  // the redraw is asked for here, once for all the cases.
  t->invalidate();
  return Value();
}
Value tf_size(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = T(self);
  if (!t) return do_get(m, self, a, n);
  bool is_height = m.current_native()->native_data;
  swf::Rect b = t->bounds();
  double w = (b.x_max - b.x_min) / 20.0, h = (b.y_max - b.y_min) / 20.0;
  // The getter is called without arguments and the setter with one, which is how the two are told
  // apart. A read multiplies the unscaled box by the scale: 2000 twips at scale 2 are 200 pixels.
  if (n == 0) return Value::number((is_height ? h : w) * (is_height ? t->scale_y() : t->scale_x()));
  double v = m.to_number(a[0]);
  if (!std::isfinite(v) || v < 0) return Value();
  // set_size takes both sides, so the one that is not being set is passed back with its present
  // value. Negative and non-finite numbers have been turned away above.
  t->set_size(static_cast<float>(is_height ? w : v), static_cast<float>(is_height ? v : h));
  return Value();
}
Value tf_append(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = T(self);
  if (t) t->set_text(t->text() + m.to_utf8(arg(a, n, 0)));
  return Value();
}

Value format_to_object(Machine& m, const display::TextFormat& f) {
  Object* o = m.instantiate(m.find_class("flash.text.TextFormat"));
  Value v = Value::object(o);
  // A format without a font name reports a default one, so that scripts do not get an empty string
  // here.
  m.set_public(v, "font", f.font.empty() ? Value::string(m.intern("Times New Roman")) : Value::string(m.str(std::string_view(f.font))));
  m.set_public(v, "size", Value::number(f.size_px));
  m.set_public(v, "color", Value::integer(f.color.r << 16 | f.color.g << 8 | f.color.b));
  m.set_public(v, "bold", Value::boolean(f.bold));
  m.set_public(v, "italic", Value::boolean(f.italic));
  m.set_public(v, "underline", Value::boolean(f.underline));
  const char* align = f.align == swf::TextAlign::Center ? "center" : f.align == swf::TextAlign::Right ? "right" : f.align == swf::TextAlign::Justify ? "justify" : "left";
  m.set_public(v, "align", Value::string(m.intern(align)));
  return v;
}

// A field that is null or undefined leaves the setting in f alone. The TextFormat constructor sets
// missing arguments to null, so a script can change the size alone by filling in just that field.
void apply_format(Machine& m, Value fmt, display::TextFormat& f) {
  auto field = [&](const char* k) { return m.get_public(fmt, k); };
  if (Value v = field("font"); !v.is_nullish()) f.font = m.to_utf8(v);
  if (Value v = field("size"); !v.is_nullish()) f.size_px = static_cast<float>(m.to_number(v));
  if (Value v = field("color"); !v.is_nullish()) {
    uint32_t c = m.to_uint32(v);
    // Script colours carry no alpha here, so the text is made fully opaque.
    f.color = Rgba{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255};
  }
  if (Value v = field("bold"); !v.is_nullish()) f.bold = m.to_boolean(v);
  if (Value v = field("italic"); !v.is_nullish()) f.italic = m.to_boolean(v);
  if (Value v = field("underline"); !v.is_nullish()) f.underline = m.to_boolean(v);
  if (Value v = field("align"); !v.is_nullish()) {
    std::u16string s = m.to_string(v)->s;
    f.align = s == u"center" ? swf::TextAlign::Center : s == u"right" ? swf::TextAlign::Right : s == u"justify" ? swf::TextAlign::Justify : swf::TextAlign::Left;
  }
}

Value tf_format(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = T(self);
  if (!t) return Value::null();
  int op = m.current_native()->native_data;  // 0 get, 1 set (setTextFormat, defaultTextFormat=)
  if (op == 0) return format_to_object(m, t->format());
  Value fmt = arg(a, n, 0);
  if (!fmt.is_object()) return Value();
  // Starts from the present format and not from an empty one, so that what the argument leaves
  // open stays as it was.
  display::TextFormat f = t->format();
  apply_format(m, fmt, f);
  t->set_format(f);
  return Value();
}

Value tf_autosize(Machine& m, Value self, const Value* a, uint32_t n) {
  display::EditText* t = T(self);
  if (n == 0) {
    Value* v = self.o->dyn.find(m.intern("\x01" "autoSize"));
    return v ? *v : Value::string(m.intern("none"));
  }
  self.o->dyn.set(m.intern("\x01" "autoSize"), a[0]);
  self.o->dyn.entries.back().enumerable = false;
  if (t && m.to_string(a[0])->s != u"none") {
    swf::Rect b = t->bounds();
    // With word wrap the width is kept, since the text breaks to it, and the height alone follows
    // the text. Without it both do.
    double w = t->word_wrap ? (b.x_max - b.x_min) / 20.0 : t->text_width() + 4;
    t->set_size(static_cast<float>(w), static_cast<float>(t->text_height() + 4));
  }
  return Value();
}

// --- Stage ---

Value stage_get(Machine& m, Value, const Value*, uint32_t) {
  DisplayHost* h = display_host(m);
  display::Stage* st = h ? h->stage() : nullptr;
  // The numbers are those given in install_display. Without a stage the getters fall back to fixed
  // values, such as size 0 and 24 frames a second, so that a script does not fail on them.
  switch (m.current_native()->native_data) {
    case 0: return Value::integer(st ? static_cast<int32_t>(st->stage_width()) : 0);
    case 1: return Value::integer(st ? static_cast<int32_t>(st->stage_height()) : 0);
    case 2: return Value::number(st ? st->frame_rate() : 24);
    case 3: return Value::string(m.intern(st ? display::scale_mode_name(st->scale_mode()) : "showAll"));
    case 4: return Value::string(m.str(std::string_view(st ? st->align() : std::string())));
    default: return Value();
  }
}
Value stage_set_view(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  display::Stage* st = h ? h->stage() : nullptr;
  if (!st) return Value();
  std::string v = m.to_utf8(arg(a, n, 0));
  if (m.current_native()->native_data == 3) {
    display::ScaleMode mode;
    // A name that cannot be parsed is ignored, and the mode set before stays in force.
    if (display::parse_scale_mode(v, mode)) st->set_scale_mode(mode);
  } else {
    st->set_align(v);
  }
  return Value();
}
Value stage_set_rate(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  if (h && h->stage()) h->stage()->set_frame_rate(num(m, a, n, 0, 24));
  return Value();
}

// --- flash.geom: plain classes with public fields and a few methods ---

double F(Machine& m, Value v, const char* k) { return m.to_number(m.get_public(v, k)); }
Value point_length(Machine& m, Value self, const Value*, uint32_t) { return Value::number(std::hypot(F(m, self, "x"), F(m, self, "y"))); }
Value point_add(Machine& m, Value self, const Value* a, uint32_t n) {
  // add and subtract share this function and differ in the sign put on the argument. The result is
  // a new Point, and neither input is changed.
  double s = m.current_native()->native_data ? -1 : 1;
  return point_object(m, F(m, self, "x") + s * F(m, arg(a, n, 0), "x"), F(m, self, "y") + s * F(m, arg(a, n, 0), "y"));
}
Value point_distance(Machine& m, Value, const Value* a, uint32_t n) {
  return Value::number(std::hypot(F(m, arg(a, n, 0), "x") - F(m, arg(a, n, 1), "x"), F(m, arg(a, n, 0), "y") - F(m, arg(a, n, 1), "y")));
}
Value point_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return Value::string(m.str(u"(x=" + m.to_string(m.get_public(self, "x"))->s + u", y=" + m.to_string(m.get_public(self, "y"))->s + u")"));
}
Value rect_contains(Machine& m, Value self, const Value* a, uint32_t n) {
  double x = num(m, a, n, 0), y = num(m, a, n, 1);
  double rx = F(m, self, "x"), ry = F(m, self, "y");
  // The left and top edges are inside and the right and bottom ones outside, so two rectangles
  // side by side do not both claim a point on their common edge. With x 0 and width 10, 0 is
  // inside and 10 is not.
  return Value::boolean(x >= rx && y >= ry && x < rx + F(m, self, "width") && y < ry + F(m, self, "height"));
}
Value rect_edge(Machine& m, Value self, const Value*, uint32_t) {
  switch (m.current_native()->native_data) {
    // Edges are computed from position and size on each read, so they follow when a script changes
    // width or height. The case order is that of the edges list: left, right, top, bottom.
    case 0: return Value::number(F(m, self, "x"));
    case 1: return Value::number(F(m, self, "x") + F(m, self, "width"));
    case 2: return Value::number(F(m, self, "y"));
    default: return Value::number(F(m, self, "y") + F(m, self, "height"));
  }
}
Value rect_intersects(Machine& m, Value self, const Value* a, uint32_t n) {
  Value o = arg(a, n, 0);
  // The comparisons are strict, so rectangles that merely touch do not intersect, and one that is
  // 10 wide at 0 misses one that starts at 10.
  bool r = F(m, self, "x") < F(m, o, "x") + F(m, o, "width") && F(m, o, "x") < F(m, self, "x") + F(m, self, "width") &&
           F(m, self, "y") < F(m, o, "y") + F(m, o, "height") && F(m, o, "y") < F(m, self, "y") + F(m, self, "height");
  return Value::boolean(r);
}
Value rect_to_string(Machine& m, Value self, const Value*, uint32_t) {
  auto s = [&](const char* k) { return m.to_string(m.get_public(self, k))->s; };
  return Value::string(m.str(u"(x=" + s("x") + u", y=" + s("y") + u", w=" + s("width") + u", h=" + s("height") + u")"));
}
// The new step stands on the left of each product, so it acts after the matrix that is already
// there. Translating by 10 and then scaling by 2 takes 0 to 20, not to 10.
Value matrix_op(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix x = matrix_of(m, self, Matrix{});
  Matrix r = x;
  switch (m.current_native()->native_data) {
    case 0: r = Matrix{}; break;                                                     // identity
    case 1: r = Matrix::translate(num(m, a, n, 0), num(m, a, n, 1)) * x; break;      // translate
    case 2: r = Matrix::scale(num(m, a, n, 0), num(m, a, n, 1)) * x; break;          // scale
    case 3: {                                                                        // rotate
      double t = num(m, a, n, 0);
      r = Matrix{std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0} * x;
      break;
    }
    // A matrix that cannot be inverted, for example with a scale of 0, is left unchanged.
    case 4: { Matrix i; if (x.invert(i)) r = i; break; }                              // invert
    case 5: r = matrix_of(m, arg(a, n, 0), Matrix{}) * x; break;                     // concat
    case 6: case 7: {                                                                // createBox, createGradientBox
      double sx = num(m, a, n, 0), sy = num(m, a, n, 1), rot = num(m, a, n, 2), tx = num(m, a, n, 3), ty = num(m, a, n, 4);
      // Turns the size and corner of a gradient box into the scale and centre that the fill
      // expects. A box 200 wide at x 10 gets its centre at 10 + 100 = 110 and a scale of 200 /
      // 1638.4.
      if (m.current_native()->native_data == 7) { tx += sx / 2; ty += sy / 2; sx /= 1638.4; sy /= 1638.4; }
      r = Matrix{sx * std::cos(rot), sy * std::sin(rot), -sx * std::sin(rot), sy * std::cos(rot), tx, ty};
      break;
    }
    case 8: {                                                                        // transformPoint
      // Returns a new Point straight away, before the fields are written back below, so the matrix
      // itself is not touched.
      Point p = x.apply(Point{static_cast<float>(F(m, arg(a, n, 0), "x")), static_cast<float>(F(m, arg(a, n, 0), "y"))});
      return point_object(m, p.x, p.y);
    }
  }
  // The core matrix was a working copy, so the result has to be written into the public fields of
  // the script object to take effect.
  m.set_public(self, "a", Value::number(r.a));
  m.set_public(self, "b", Value::number(r.b));
  m.set_public(self, "c", Value::number(r.c));
  m.set_public(self, "d", Value::number(r.d));
  m.set_public(self, "tx", Value::number(r.tx));
  m.set_public(self, "ty", Value::number(r.ty));
  return Value();
}

// --- flash.external, flash.net, flash.system ---

Value ei_available(Machine& m, Value, const Value*, uint32_t) {
  // ei_add_callback and ei_call make the same test and raise an error if it fails, so a script can
  // read this property first to avoid that. The three conditions should stay alike.
  DisplayHost* h = display_host(m);
  return Value::boolean(h && h->stage() && h->stage()->script_access_allowed());
}
Value ei_add_callback(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  if (!h || !h->stage() || !h->stage()->script_access_allowed())
    return m.throw_error("Error", "Error #2067: The ExternalInterface is not available in this container.", 2067);
  h->external_callback(m.to_utf8(arg(a, n, 0)), arg(a, n, 1));
  return Value();
}

display::ExternalValue to_external(Machine& m, Value v) {
  display::ExternalValue e;
  switch (v.kind) {
    case Kind::Undefined: break;
    case Kind::Null: e.kind = display::ExternalValue::Kind::Null; break;
    case Kind::Boolean: e.kind = display::ExternalValue::Kind::Boolean; e.boolean = v.b; break;
    // Int and Number become one kind on the outside, so an int that is sent out and comes back
    // arrives as a Number.
    case Kind::Int: case Kind::Number: e.kind = display::ExternalValue::Kind::Number; e.number = v.as_double(); break;
    // Kinds not listed above, strings and objects among them, cross as text.
    default: e.kind = display::ExternalValue::Kind::String; e.string = m.to_utf8(v); break;
  }
  return e;
}
Value from_external(Machine& m, const display::ExternalValue& e) {
  switch (e.kind) {
    case display::ExternalValue::Kind::Null: return Value::null();
    case display::ExternalValue::Kind::Boolean: return Value::boolean(e.boolean);
    case display::ExternalValue::Kind::Number: return Value::number(e.number);
    case display::ExternalValue::Kind::String: return Value::string(m.str(std::string_view(e.string)));
    default: return Value();
  }
}

Value ei_call(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  if (!h || !h->stage() || !h->stage()->script_access_allowed())
    return m.throw_error("Error", "Error #2067: The ExternalInterface is not available in this container.", 2067);
  std::vector<display::ExternalValue> args;
  // The first argument is the name of the function to call, so the values for it start at index 1.
  for (uint32_t i = 1; i < n; ++i) args.push_back(to_external(m, a[i]));
  display::ExternalValue result;
  // A call that fails on the other side gives the script null, not an error. Lack of permission is
  // different and has already raised one.
  if (!h->stage()->call_page(m.to_utf8(arg(a, n, 0)), args, result)) return Value::null();
  return from_external(m, result);
}

Value url_request_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "url", n ? Value::string(m.to_string(a[0])) : Value::null());
  m.set_public(self, "method", Value::string(m.intern("GET")));
  return Value();
}
Value navigate_to_url(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  // Without a target the address opens in a new window, so the page that holds the movie stays
  // open.
  std::string target = n > 1 && !a[1].is_nullish() ? m.to_utf8(a[1]) : "_blank";
  if (!h || !h->stage() || !h->stage()->navigate(url, target))
    return m.throw_error("SecurityError", "Error #2137: Security sandbox violation: navigation to " + url + " is not allowed.", 2137);
  return Value();
}
// URLLoader: the runtime has no network of its own here; a load reports
// an IO error on the next frame, so movies take their failure path.
Value url_loader_load(Machine& m, Value self, const Value* a, uint32_t n) {
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  DisplayHost* host = display_host(m);
  // With networking switched off the error is raised at once. Otherwise load returns normally and
  // the failure comes later as an event, so listeners that are added after the call still hear it.
  if (host && host->stage() && host->stage()->networking() == display::Networking::None)
    return m.throw_error("SecurityError", "Error #2028: Local-with-filesystem SWF file " + url + " cannot access Internet URL.", 2028);
  Value fn = Value::object(m.native_function([](Machine& m, Value self, const Value* a, uint32_t n) {
    Value target = arg(a, n, 0);
    EventObj* e = new_event(m, "flash.events.IOErrorEvent", m.intern("ioError"), false);
    m.set_public(Value::object(e), "text", Value::string(m.intern("Error #2032: Stream Error.")));
    dispatch_event(m, target, e);
    return Value();
  }, "ioError"));
  // The function above captures nothing, so the loader travels as a timer argument and arrives
  // there as the first one.
  m.add_timer(0, false, fn, {self});
  return Value();
}

Value loaderinfo_params(Machine& m, Value, const Value*, uint32_t) {
  // Each read builds a new object, so a script that changes it does not alter the parameters held
  // by the stage. Without a stage the object is empty.
  Object* o = m.new_object();
  DisplayHost* h = display_host(m);
  if (h && h->stage())
    for (auto& [k, v] : h->stage()->parameters()) o->dyn.set(m.intern(k), Value::string(m.str(std::string_view(v))));
  return Value::object(o);
}
Value loaderinfo_get(Machine& m, Value, const Value*, uint32_t) {
  DisplayHost* h = display_host(m);
  display::Stage* st = h ? h->stage() : nullptr;
  // Case 4 answers actionScriptVersion and also serves bytesLoaded and bytesTotal. Since those two
  // read the same number, a preloader that compares them finds the load complete.
  switch (m.current_native()->native_data) {
    case 0: return Value::integer(st ? st->width() : 0);
    case 1: return Value::integer(st ? st->height() : 0);
    case 2: return Value::number(st ? st->frame_rate() : 24);
    case 3: return Value::integer(st ? st->movie().header().version : 10);
    case 4: return Value::integer(3);
    default: return Value::string(m.intern(""));
  }
}

// --- Timer ---

Value timer_init(Machine& m, Value self, const Value* a, uint32_t n) {
  // The state lives in public fields of the script object. timer_start reads delay once, when it
  // starts the machine timer, while timer_tick reads repeatCount on each tick, so a new
  // repeatCount takes effect while the timer runs.
  m.set_public(self, "delay", Value::number(num(m, a, n, 0, 1000)));
  m.set_public(self, "repeatCount", Value::integer(m.to_int32(arg(a, n, 1))));
  m.set_public(self, "currentCount", Value::integer(0));
  m.set_public(self, "running", Value::boolean(false));
  return Value();
}
Value timer_tick(Machine& m, Value, const Value* a, uint32_t n) {
  Value t = arg(a, n, 0);
  // Covers a tick that still arrives after stop or reset: running is false by then, so neither the
  // count nor the listeners are touched.
  if (!m.to_boolean(m.get_public(t, "running"))) return Value();
  int count = m.to_int32(m.get_public(t, "currentCount")) + 1;
  m.set_public(t, "currentCount", Value::integer(count));
  dispatch_event(m, t, new_event(m, "flash.events.TimerEvent", m.intern("timer"), false));
  int repeat = m.to_int32(m.get_public(t, "repeatCount"));
  // The count was raised before the event, so a listener reads 1 at the first tick. With a
  // repeatCount of 3 the third tick ends the timer, and 0 means no end. running is cleared before
  // timerComplete goes out, because timer_start returns at once while it is true and a listener
  // may want to start the timer again.
  if (repeat > 0 && count >= repeat) {
    m.set_public(t, "running", Value::boolean(false));
    m.clear_timer(m.to_uint32(m.get_public(t, "\x01id")));
    dispatch_event(m, t, new_event(m, "flash.events.TimerEvent", m.intern("timerComplete"), false));
  }
  return Value();
}
Value timer_start(Machine& m, Value self, const Value*, uint32_t) {
  // Starting a timer that runs already must do nothing. A second machine timer would double the
  // ticks, and its id would replace the first, which could then not be cleared.
  if (m.to_boolean(m.get_public(self, "running"))) return Value();
  m.set_public(self, "running", Value::boolean(true));
  Value fn = Value::object(m.native_function(timer_tick, "tick"));
  uint32_t id = m.add_timer(std::max(m.to_number(m.get_public(self, "delay")), 1.0), true, fn, {self});
  // The id is kept under a hidden name, so that timer_tick and timer_stop can cancel the machine
  // timer.
  m.set_public(self, "\x01id", Value::integer(static_cast<int32_t>(id)));
  return Value();
}
Value timer_stop(Machine& m, Value self, const Value*, uint32_t) {
  // stop and reset share this function; reset is registered with 1 and also sets the count back to
  // 0. A delay set meanwhile is picked up by the next start.
  m.set_public(self, "running", Value::boolean(false));
  m.clear_timer(m.to_uint32(m.get_public(self, "\x01id")));
  if (m.current_native()->native_data) m.set_public(self, "currentCount", Value::integer(0));
  return Value();
}

// --- ByteArray compression (here because it uses the core's inflater) ---

// zlib (RFC 1950) or raw deflate (RFC 1951) in stored blocks: valid for
// every reader, just not smaller.
std::vector<uint8_t> deflate_stored(const std::vector<uint8_t>& in, bool zlib) {
  std::vector<uint8_t> out;
  // The two header bytes belong to the zlib wrapper, as does the checksum at the end; raw deflate
  // has neither.
  if (zlib) out = {0x78, 0x01};
  size_t at = 0;
  // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465. The
  // condition is tested after the body, so empty input still gives one empty final block, which
  // the format needs to end properly.
  do {
    size_t n = std::min<size_t>(65535, in.size() - at);
    bool last = at + n == in.size();
    // The lowest bit marks the last block, and the zero bits above it mean stored. The length
    // follows and then its complement, both low byte first: a length of 5 is written as 05 00 FA
    // FF.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < in.size());
  if (zlib) {
    // The Adler-32 checksum covers the uncompressed input: a sums the bytes from 1 on, and b sums
    // the values of a. For the bytes 1 and 2, a ends at 4 and b at 6. It is written high byte
    // first, unlike the block lengths.
    uint32_t a = 1, b = 0;
    for (uint8_t c : in) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    uint32_t adler = b << 16 | a;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  }
  return out;
}

// Replaces the content of the ByteArray in place, compressing or inflating according to
// native_data. Afterwards the position is at the start of inflated data, ready for reading, or at
// the end of compressed data. An unknown algorithm raises its error before the bytes are touched.
Value ba_compress(Machine& m, Value self, const Value* a, uint32_t n) {
  std::vector<uint8_t>* bytes = bytearray_bytes(self);
  if (!bytes) return Value();
  std::u16string algorithm = n && !a[0].is_nullish() ? m.to_string(a[0])->s : u"zlib";
  bool inflating = m.current_native()->native_data;
  if (algorithm != u"zlib" && algorithm != u"deflate")
    return m.throw_error("flash.errors.IOError", "Error #2058: There was an error decompressing the data.", 2058);
  if (!inflating) {
    *bytes = deflate_stored(*bytes, algorithm == u"zlib");
  } else {
    ByteSpan in(bytes->data(), bytes->size());
    // in points into the same bytes that are to be replaced, so the result is held apart until it
    // is known to be complete. After an error the ByteArray still has its old content.
    InflateResult r = algorithm == u"zlib" ? zlib_inflate(in, 1u << 28) : raw_inflate(in, 1u << 28);
    if (!r.complete) return m.throw_error("flash.errors.IOError", "Error #2058: There was an error decompressing the data.", 2058);
    *bytes = std::move(r.bytes);
  }
  *bytearray_position(self) = inflating ? 0 : static_cast<uint32_t>(bytes->size());
  return Value();
}

// --- registration ---

Class* plain(Machine& m, const char* pkg, const char* name, Class* base) { return m.define_class(pkg, name, base); }

// Static string constants of an enumeration class, from "NAME=value,NAME=value".
void string_constants(Machine& m, Class* c, std::string_view spec) {
  // Cuts one item off the front on each pass. min turns the not-found result of find into the full
  // length, so the last item needs no comma after it, and it also keeps remove_prefix within the
  // text. PAD=pad,REFLECT=reflect gives two constants in two passes.
  while (!spec.empty()) {
    const size_t comma = std::min(spec.find(','), spec.size());
    const std::string_view item = spec.substr(0, comma);
    const size_t eq = item.find('=');
    m.static_const(c, item.substr(0, eq), Value::string(m.intern(item.substr(eq + 1))));
    spec.remove_prefix(std::min(comma + 1, spec.size()));
  }
}

// dflt is a code that stored_get reads from native_data to choose a default, not the default value
// itself.
void stored(Machine& m, Class* c, const char* name, int dflt) {
  m.accessor(c, name, stored_get, stored_set, dflt);
}

}  // namespace

// Makes an event from native code. If the named class is not registered, a plain Event is used.
// The type has to be interned, because dispatch_event compares types as pointers.
EventObj* new_event(Machine& m, const char* cls, Str* type, bool bubbles) {
  Class* c = m.find_class(cls);
  if (!c) c = m.find_class("flash.events.Event");
  EventObj* e = static_cast<EventObj*>(m.instantiate(c));
  e->type = type;
  e->bubbles = bubbles;
  return e;
}

// Runs the three phases in order: capture from the outermost ancestor inwards, then the target,
// then back outwards if the event bubbles. Returns false when a listener called preventDefault on
// a cancelable event. The caller's event object is changed on the way.
bool dispatch_event(Machine& m, Value target, EventObj* event) {
  event->target = target;
  // The propagation path is fixed before any listener runs.
  std::vector<Value> path;
  // Collected from the parent outwards, without the target. The Stage is added last, because it
  // has no node and is not met on the climb. For a button in a panel on the root the path is
  // panel, root, Stage; for a Timer it is empty.
  for (DisplayObject* n = N(target) ? N(target)->parent() : nullptr; n; n = n->parent()) path.push_back(wrap(m, n));
  if (N(target) && on_stage(m, N(target)) && display_host(m)) path.push_back(display_host(m)->stage_object());
  auto run = [&](Value at, bool capture) {
    Dispatcher* d = as_dispatcher(at);
    if (!d) return;
    event->current_target = at;
    std::vector<Listener> list = d->listeners;  // listeners added now wait for the next event
    for (const Listener& l : list) {
      // A listener hears either the capture pass or the other two, depending on the flag it was
      // added with. At the target only those added without capture run.
      if (l.type != event->type || l.capture != capture) continue;
      Value e = Value::object(event);
      m.call(l.fn, Value::null(), &e, 1);
      if (m.thrown()) {
        // A throwing listener is reported and the others still run.
        m.report(m.take_exception());
      }
      if (event->stop_now) return;
    }
  };
  event->phase = 1;
  // The path starts at the nearest parent, so capture goes through it backwards to begin at the
  // Stage or the topmost ancestor. stop is tested between objects, so listeners left on the same
  // object still get their turn.
  for (size_t i = path.size(); i-- > 0 && !event->stop;) run(path[i], true);
  if (!event->stop) {
    event->phase = 2;
    run(target, false);
  }
  if (event->bubbles) {
    event->phase = 3;
    for (size_t i = 0; i < path.size() && !event->stop; ++i) run(path[i], false);
  }
  // After the last phase no object is current any more. target stays set, which is how ed_dispatch
  // later knows that this event was sent before.
  event->current_target = Value::null();
  return !event->prevented;
}

// Registers the classes and global functions with the machine. A base class has to be defined
// before the classes derived from it, since define_class takes a pointer to it. The number given
// to method or accessor reaches the native function as native_data, so lists registered with their
// index must keep the order of the matching switch or enum.
void install_display(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* ed = m.define_class("flash.events", "EventDispatcher", object, alloc_dispatcher);
  m.method(ed, "addEventListener", ed_add);
  m.method(ed, "removeEventListener", ed_remove);
  m.method(ed, "hasEventListener", ed_has);
  m.method(ed, "willTrigger", ed_will_trigger);
  m.method(ed, "dispatchEvent", ed_dispatch);
  ed->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };

  Class* event = m.define_class("flash.events", "Event", object, alloc_event);
  event->native_init = event_init;
  const char* eprops[] = {"type", "bubbles", "cancelable", "target", "currentTarget", "eventPhase"};
  for (int i = 0; i < 6; ++i) m.accessor(event, eprops[i], event_get, nullptr, i);
  m.method(event, "stopPropagation", event_call, 0);
  m.method(event, "stopImmediatePropagation", event_call, 1);
  m.method(event, "preventDefault", event_call, 2);
  m.method(event, "isDefaultPrevented", event_call, 3);
  m.method(event, "clone", event_clone);
  m.method(event, "toString", event_to_string);
  const std::pair<const char*, const char*> types[] = {
      {"ENTER_FRAME", "enterFrame"}, {"EXIT_FRAME", "exitFrame"}, {"FRAME_CONSTRUCTED", "frameConstructed"},
      {"ADDED", "added"}, {"ADDED_TO_STAGE", "addedToStage"}, {"REMOVED", "removed"},
      {"REMOVED_FROM_STAGE", "removedFromStage"}, {"COMPLETE", "complete"}, {"CHANGE", "change"},
      {"RESIZE", "resize"}, {"ACTIVATE", "activate"}, {"DEACTIVATE", "deactivate"}, {"INIT", "init"},
      {"OPEN", "open"}, {"RENDER", "render"}, {"SOUND_COMPLETE", "soundComplete"}, {"UNLOAD", "unload"},
      {"SCROLL", "scroll"}, {"SELECT", "select"}, {"CANCEL", "cancel"}, {"CLOSE", "close"}};
  for (auto& [k, v] : types) m.static_const(event, k, Value::string(m.intern(v)));
  for (int p = 1; p <= 3; ++p) (void)p;
  Class* phase = plain(m, "flash.events", "EventPhase", object);
  // The same numbers that dispatch_event writes into phase.
  m.static_const(phase, "CAPTURING_PHASE", Value::integer(1));
  m.static_const(phase, "AT_TARGET", Value::integer(2));
  m.static_const(phase, "BUBBLING_PHASE", Value::integer(3));

  Class* mouse = m.define_class("flash.events", "MouseEvent", event);
  // Declared as slots with a default value, which event_clone copies together, so a mouse event
  // that is sent again keeps its position.
  for (const char* f : {"localX", "localY", "stageX", "stageY", "delta"}) m.instance_slot(mouse, f, Value::number(0), kTypeNumber);
  for (const char* f : {"buttonDown", "ctrlKey", "altKey", "shiftKey"}) m.instance_slot(mouse, f, Value::boolean(false), kTypeBoolean);
  m.instance_slot(mouse, "relatedObject", Value::null());
  const std::pair<const char*, const char*> mtypes[] = {
      {"CLICK", "click"}, {"DOUBLE_CLICK", "doubleClick"}, {"MOUSE_DOWN", "mouseDown"}, {"MOUSE_UP", "mouseUp"},
      {"MOUSE_MOVE", "mouseMove"}, {"MOUSE_OVER", "mouseOver"}, {"MOUSE_OUT", "mouseOut"}, {"ROLL_OVER", "rollOver"},
      {"ROLL_OUT", "rollOut"}, {"MOUSE_WHEEL", "mouseWheel"}};
  for (auto& [k, v] : mtypes) m.static_const(mouse, k, Value::string(m.intern(v)));
  Class* key = m.define_class("flash.events", "KeyboardEvent", event);
  m.instance_slot(key, "keyCode", Value::integer(0), kTypeUint);
  m.instance_slot(key, "charCode", Value::integer(0), kTypeUint);
  m.instance_slot(key, "keyLocation", Value::integer(0), kTypeUint);
  for (const char* f : {"ctrlKey", "altKey", "shiftKey"}) m.instance_slot(key, f, Value::boolean(false), kTypeBoolean);
  m.static_const(key, "KEY_DOWN", Value::string(m.intern("keyDown")));
  m.static_const(key, "KEY_UP", Value::string(m.intern("keyUp")));
  Class* timer_event = m.define_class("flash.events", "TimerEvent", event);
  m.static_const(timer_event, "TIMER", Value::string(m.intern("timer")));
  m.static_const(timer_event, "TIMER_COMPLETE", Value::string(m.intern("timerComplete")));
  m.method(timer_event, "updateAfterEvent", bd_noop);
  Class* text_event = m.define_class("flash.events", "TextEvent", event);
  m.instance_slot(text_event, "text", Value::string(m.n.empty), kTypeString);
  m.static_const(text_event, "LINK", Value::string(m.intern("link")));
  m.static_const(text_event, "TEXT_INPUT", Value::string(m.intern("textInput")));
  Class* error_event = m.define_class("flash.events", "ErrorEvent", text_event);
  m.static_const(error_event, "ERROR", Value::string(m.intern("error")));
  Class* io = m.define_class("flash.events", "IOErrorEvent", error_event);
  m.static_const(io, "IO_ERROR", Value::string(m.intern("ioError")));
  Class* sec = m.define_class("flash.events", "SecurityErrorEvent", error_event);
  m.static_const(sec, "SECURITY_ERROR", Value::string(m.intern("securityError")));
  Class* progress = m.define_class("flash.events", "ProgressEvent", event);
  m.instance_slot(progress, "bytesLoaded", Value::number(0), kTypeNumber);
  m.instance_slot(progress, "bytesTotal", Value::number(0), kTypeNumber);
  m.static_const(progress, "PROGRESS", Value::string(m.intern("progress")));
  Class* status = m.define_class("flash.events", "NetStatusEvent", event);
  m.instance_slot(status, "info", Value::null());
  m.static_const(status, "NET_STATUS", Value::string(m.intern("netStatus")));
  Class* focus = m.define_class("flash.events", "FocusEvent", event);
  m.static_const(focus, "FOCUS_IN", Value::string(m.intern("focusIn")));
  m.static_const(focus, "FOCUS_OUT", Value::string(m.intern("focusOut")));

  // The allocator is named here once; the display classes below name none of their own, and
  // alloc_display tells them apart by class name.
  Class* dobj = m.define_class("flash.display", "DisplayObject", ed, alloc_display);
  const char* props[] = {"x", "y", "scaleX", "scaleY", "rotation", "alpha", "visible", "width", "height", "name", "mouseX", "mouseY"};
  for (int i = 0; i < 12; ++i) m.accessor(dobj, props[i], do_get, i >= kMouseX ? nullptr : do_set, i);
  m.accessor(dobj, "parent", do_parent, nullptr);
  m.accessor(dobj, "stage", do_stage, nullptr);
  m.accessor(dobj, "root", do_root, nullptr);
  m.accessor(dobj, "loaderInfo", do_loader_info, nullptr);
  for (const char* s : {"mask", "scrollRect", "transform", "opaqueBackground", "scale9Grid", "accessibilityProperties"}) stored(m, dobj, s, 0);
  stored(m, dobj, "filters", 3);
  stored(m, dobj, "blendMode", 4);
  stored(m, dobj, "cacheAsBitmap", 2);
  m.method(dobj, "localToGlobal", do_local_global, 0);
  m.method(dobj, "globalToLocal", do_local_global, 1);
  m.method(dobj, "getBounds", do_get_bounds);
  m.method(dobj, "getRect", do_get_bounds);
  m.method(dobj, "hitTestPoint", do_hit_point);
  m.method(dobj, "hitTestObject", do_hit_object);

  Class* io_obj = m.define_class("flash.display", "InteractiveObject", dobj);
  stored(m, io_obj, "mouseEnabled", 1);
  stored(m, io_obj, "doubleClickEnabled", 2);
  stored(m, io_obj, "tabEnabled", 2);
  stored(m, io_obj, "focusRect", 0);
  stored(m, io_obj, "contextMenu", 0);
  stored(m, io_obj, "tabIndex", 0);
  Class* cont = m.define_class("flash.display", "DisplayObjectContainer", io_obj);
  m.method(cont, "addChild", dc_add);
  m.method(cont, "addChildAt", dc_add_at);
  m.method(cont, "removeChild", dc_remove);
  m.method(cont, "removeChildAt", dc_remove_at);
  m.method(cont, "removeChildren", dc_remove_children);
  m.method(cont, "getChildAt", dc_get_at);
  m.method(cont, "getChildByName", dc_by_name);
  m.method(cont, "getChildIndex", dc_index);
  m.method(cont, "setChildIndex", dc_set_index);
  m.method(cont, "swapChildren", dc_swap, 0);
  m.method(cont, "swapChildrenAt", dc_swap, 1);
  m.method(cont, "contains", dc_contains);
  m.accessor(cont, "numChildren", dc_num, nullptr);
  stored(m, cont, "mouseChildren", 1);
  stored(m, cont, "tabChildren", 1);
  Class* sprite = m.define_class("flash.display", "Sprite", cont);
  m.accessor(sprite, "graphics", do_graphics, nullptr);
  stored(m, sprite, "buttonMode", 2);
  stored(m, sprite, "useHandCursor", 1);
  stored(m, sprite, "hitArea", 0);
  m.method(sprite, "startDrag", bd_noop);
  m.method(sprite, "stopDrag", bd_noop);
  Class* clip = m.define_class("flash.display", "MovieClip", sprite);
  const char* frame_props[] = {"currentFrame", "totalFrames", "framesLoaded", "isPlaying", "currentLabel"};
  for (int i = 0; i < 5; ++i) m.accessor(clip, frame_props[i], mc_frame, nullptr, i);
  m.method(clip, "play", mc_play, 0);
  m.method(clip, "stop", mc_play, 1);
  m.method(clip, "nextFrame", mc_play, 2);
  m.method(clip, "prevFrame", mc_play, 3);
  m.method(clip, "gotoAndStop", mc_goto, 0);
  m.method(clip, "gotoAndPlay", mc_goto, 1);
  m.method(clip, "addFrameScript", mc_add_frame_script);
  stored(m, clip, "enabled", 1);
  Class* shape = m.define_class("flash.display", "Shape", dobj);
  m.accessor(shape, "graphics", do_graphics, nullptr);
  m.define_class("flash.display", "MorphShape", dobj);
  Class* button = m.define_class("flash.display", "SimpleButton", io_obj);
  for (const char* s : {"upState", "overState", "downState", "hitTestState"}) stored(m, button, s, 0);
  stored(m, button, "enabled", 1);
  stored(m, button, "useHandCursor", 1);
  Class* stage = m.define_class("flash.display", "Stage", cont);
  m.accessor(stage, "stageWidth", stage_get, nullptr, 0);
  m.accessor(stage, "stageHeight", stage_get, nullptr, 1);
  m.accessor(stage, "frameRate", stage_get, stage_set_rate, 2);
  m.accessor(stage, "scaleMode", stage_get, stage_set_view, 3);
  m.accessor(stage, "align", stage_get, stage_set_view, 4);
  for (const char* s : {"quality", "displayState", "focus", "color", "showDefaultContextMenu", "stageFocusRect"})
    stored(m, stage, s, 0);
  m.method(stage, "invalidate", bd_noop);
  Class* graphics = m.define_class("flash.display", "Graphics", object, alloc_graphics);
  const char* gnames[] = {"clear", "beginFill", "endFill", "moveTo", "lineTo", "curveTo", "drawRect", "drawCircle", "drawEllipse"};
  for (int i = 0; i < 9; ++i) m.method(graphics, gnames[i], gr_simple, i);
  m.method(graphics, "lineStyle", gr_line_style);
  m.method(graphics, "beginGradientFill", gr_gradient, 0);
  m.method(graphics, "lineGradientStyle", gr_gradient, 1);
  m.method(graphics, "beginBitmapFill", gr_bitmap_fill);
  m.method(graphics, "drawRoundRect", gr_round_rect);
  m.method(graphics, "cubicCurveTo", gr_cubic);
  m.method(graphics, "drawPath", gr_draw_path);
  m.method(graphics, "drawTriangles", gr_draw_triangles);
  m.method(graphics, "lineBitmapStyle", bd_noop);
  // Each text is split by string_constants. The values must match the strings that the native
  // functions compare with, such as reflect in gr_gradient or bevel in join_of; a value they do
  // not know falls back to a default there.
  for (auto [name, k] : std::initializer_list<std::pair<const char*, const char*>>{
           {"StageScaleMode", "SHOW_ALL=showAll,NO_SCALE=noScale,EXACT_FIT=exactFit,NO_BORDER=noBorder"},
           {"StageAlign", "TOP=T,TOP_LEFT=TL,TOP_RIGHT=TR,BOTTOM=B,BOTTOM_LEFT=BL,BOTTOM_RIGHT=BR,LEFT=L,RIGHT=R"},
           {"StageQuality", "LOW=low,MEDIUM=medium,HIGH=high,BEST=best"},
           {"GradientType", "LINEAR=linear,RADIAL=radial"},
           {"SpreadMethod", "PAD=pad,REFLECT=reflect,REPEAT=repeat"},
           {"InterpolationMethod", "RGB=rgb,LINEAR_RGB=linearRGB"},
           {"LineScaleMode", "NORMAL=normal,NONE=none,HORIZONTAL=horizontal,VERTICAL=vertical"},
           {"CapsStyle", "NONE=none,ROUND=round,SQUARE=square"},
           {"JointStyle", "BEVEL=bevel,MITER=miter,ROUND=round"},
           {"BlendMode", "NORMAL=normal,ADD=add,MULTIPLY=multiply,SCREEN=screen,LAYER=layer,ERASE=erase,ALPHA=alpha"},
           {"PixelSnapping", "NEVER=never,ALWAYS=always,AUTO=auto"}}) {
    string_constants(m, plain(m, "flash.display", name, object), k);
  }
  Class* cmds = plain(m, "flash.display", "GraphicsPathCommand", object);
  // The index is the value of the constant and also the case number in gr_draw_path, so entries
  // can be added only at the end.
  const char* cmd_names[] = {"NO_OP", "MOVE_TO", "LINE_TO", "CURVE_TO", "WIDE_MOVE_TO", "WIDE_LINE_TO", "CUBIC_CURVE_TO"};
  for (int i = 0; i < 7; ++i) m.static_const(cmds, cmd_names[i], Value::integer(i));

  Class* bd = m.define_class("flash.display", "BitmapData", object, alloc_bitmapdata);
  bd->native_init = bd_init;
  m.accessor(bd, "width", bd_size, nullptr, 0);
  m.accessor(bd, "height", bd_size, nullptr, 1);
  m.accessor(bd, "transparent", bd_size, nullptr, 2);
  m.accessor(bd, "rect", bd_size, nullptr, 3);
  m.method(bd, "getPixel", bd_get_pixel, 0);
  m.method(bd, "getPixel32", bd_get_pixel, 1);
  m.method(bd, "setPixel", bd_set_pixel, 0);
  m.method(bd, "setPixel32", bd_set_pixel, 1);
  m.method(bd, "fillRect", bd_fill_rect);
  m.method(bd, "copyPixels", bd_copy_pixels);
  m.method(bd, "dispose", bd_dispose);
  m.method(bd, "clone", bd_clone);
  m.method(bd, "draw", bd_draw);
  for (const char* s : {"lock", "unlock", "applyFilter", "colorTransform", "scroll", "noise", "perlinNoise", "threshold", "floodFill"})
    m.method(bd, s, bd_noop);
  Class* bitmap = m.define_class("flash.display", "Bitmap", dobj);
  bitmap->native_init = bitmap_init;
  m.accessor(bitmap, "bitmapData", bitmap_data, bitmap_data, 0);
  stored(m, bitmap, "smoothing", 2);
  stored(m, bitmap, "pixelSnapping", 0);

  Class* li = m.define_class("flash.display", "LoaderInfo", ed);
  m.accessor(li, "parameters", loaderinfo_params, nullptr);
  const char* li_props[] = {"width", "height", "frameRate", "swfVersion", "actionScriptVersion", "url"};
  for (int i = 0; i < 6; ++i) m.accessor(li, li_props[i], loaderinfo_get, nullptr, i);
  for (const char* s : {"loaderURL", "contentType"}) m.accessor(li, s, loaderinfo_get, nullptr, 5);
  m.accessor(li, "bytesLoaded", loaderinfo_get, nullptr, 4);
  m.accessor(li, "bytesTotal", loaderinfo_get, nullptr, 4);
  Class* loader = m.define_class("flash.display", "Loader", cont);
  m.method(loader, "load", url_loader_load);
  m.method(loader, "loadBytes", bd_noop);
  m.method(loader, "unload", bd_noop);
  m.accessor(loader, "contentLoaderInfo", do_loader_info, nullptr);
  stored(m, loader, "content", 0);

  Class* tf = m.define_class("flash.text", "TextField", io_obj);
  const char* tprops[] = {"text", "htmlText", "textColor", "textWidth", "textHeight", "border", "background", "wordWrap",
                          "multiline", "selectable", "length", "borderColor", "backgroundColor"};
  for (int i = 0; i < 13; ++i)
    m.accessor(tf, tprops[i], tf_get, i == kTextWidth || i == kTextHeight || i == kLength ? nullptr : tf_set, i);
  // Defined again for TextField, so that a text field changes the size of its box through tf_size
  // and does not use the general setters of DisplayObject.
  m.accessor(tf, "width", tf_size, tf_size, 0);
  m.accessor(tf, "height", tf_size, tf_size, 1);
  m.accessor(tf, "autoSize", tf_autosize, tf_autosize);
  m.accessor(tf, "defaultTextFormat", tf_format, tf_format, 0);
  m.method(tf, "getTextFormat", tf_format, 0);
  m.method(tf, "setTextFormat", tf_format, 1);
  // accessor takes one number for getter and setter together, while tf_format needs 0 to read and
  // 1 to write. The setter is therefore looked up and given its own number; without this,
  // assigning defaultTextFormat would merely build a format and change nothing.
  Method* set_default = tf->itraits->find(m.public_name(m.intern("defaultTextFormat")))->setter;
  set_default->native_data = 1;
  m.method(tf, "appendText", tf_append);
  for (const char* s : {"embedFonts", "type", "antiAliasType", "gridFitType", "maxChars", "restrict", "displayAsPassword",
                        "condenseWhite", "styleSheet", "sharpness", "thickness", "scrollV", "scrollH", "mouseWheelEnabled"})
    stored(m, tf, s, 0);
  Class* format = m.define_class("flash.text", "TextFormat", object);
  format->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    const char* fields[] = {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                            "leftMargin", "rightMargin", "indent", "leading"};
    // All thirteen fields are set, the missing ones to null, which apply_format takes as leave
    // this setting alone.
    for (int i = 0; i < 13; ++i) m.set_public(self, fields[i], i < static_cast<int>(n) ? a[i] : Value::null());
    return Value();
  };
  for (auto [name, k] : std::initializer_list<std::pair<const char*, const char*>>{
           {"TextFieldAutoSize", "NONE=none,LEFT=left,CENTER=center,RIGHT=right"},
           {"TextFormatAlign", "LEFT=left,CENTER=center,RIGHT=right,JUSTIFY=justify"},
           {"TextFieldType", "DYNAMIC=dynamic,INPUT=input"},
           {"AntiAliasType", "NORMAL=normal,ADVANCED=advanced"}}) {
    string_constants(m, plain(m, "flash.text", name, object), k);
  }
  m.define_class("flash.text", "StaticText", dobj);
  m.define_class("flash.text", "Font", object);

  Class* point = m.define_class("flash.geom", "Point", object);
  // Point, Rectangle and Matrix keep their state in public fields, and the native functions above
  // read these by name. Renaming a field here would break them without a compile error.
  point->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    m.set_public(self, "x", Value::number(num(m, a, n, 0)));
    m.set_public(self, "y", Value::number(num(m, a, n, 1)));
    return Value();
  };
  m.accessor(point, "length", point_length, nullptr);
  m.method(point, "add", point_add, 0);
  m.method(point, "subtract", point_add, 1);
  m.method(point, "toString", point_to_string);
  m.static_method(point, "distance", point_distance);
  Class* rect = m.define_class("flash.geom", "Rectangle", object);
  rect->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    const char* f[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) m.set_public(self, f[i], Value::number(num(m, a, n, i)));
    return Value();
  };
  m.method(rect, "contains", rect_contains);
  m.method(rect, "intersects", rect_intersects);
  m.method(rect, "toString", rect_to_string);
  const char* edges[] = {"left", "right", "top", "bottom"};
  for (int i = 0; i < 4; ++i) m.accessor(rect, edges[i], rect_edge, nullptr, i);
  Class* matrix = m.define_class("flash.geom", "Matrix", object);
  matrix->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    const char* f[] = {"a", "b", "c", "d", "tx", "ty"};
    // Defaults for missing arguments, in the order of f: ones on the diagonal and zeros elsewhere,
    // which is the identity.
    const double d[] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) m.set_public(self, f[i], Value::number(num(m, a, n, i, d[i])));
    return Value();
  };
  const char* mops[] = {"identity", "translate", "scale", "rotate", "invert", "concat", "createBox", "createGradientBox", "transformPoint"};
  for (int i = 0; i < 9; ++i) m.method(matrix, mops[i], matrix_op, i);
  Class* ct = m.define_class("flash.geom", "ColorTransform", object);
  ct->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    const char* f[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset", "greenOffset", "blueOffset", "alphaOffset"};
    // The first four fields are multipliers and default to 1, the offsets after them to 0.
    // Together that is a transform which leaves colours as they are.
    for (int i = 0; i < 8; ++i) m.set_public(self, f[i], Value::number(num(m, a, n, i, i < 4 ? 1 : 0)));
    return Value();
  };
  m.define_class("flash.geom", "Transform", object);

  Class* filter = m.define_class("flash.filters", "BitmapFilter", object);
  for (const char* f : {"GlowFilter", "DropShadowFilter", "BlurFilter", "BevelFilter", "ColorMatrixFilter", "ConvolutionFilter", "GradientGlowFilter", "GradientBevelFilter"})
    m.define_class("flash.filters", f, filter);

  // Looked up and not defined here, so ByteArray has to be registered before install_display runs;
  // the pointer is used on the very next line.
  Class* byte_array = m.find_class("flash.utils.ByteArray");
  m.method(byte_array, "compress", ba_compress, 0);
  m.method(byte_array, "uncompress", ba_compress, 1);
  // Goes through the script method and does not call ba_compress directly, because ba_compress
  // reads its direction from the native function being run. inflate does the same with uncompress.
  m.method(byte_array, "deflate", [](Machine& m, Value self, const Value*, uint32_t) {
    Value alg = Value::string(m.intern("deflate"));
    return m.call_public(self, "compress", &alg, 1);
  });
  m.method(byte_array, "inflate", [](Machine& m, Value self, const Value*, uint32_t) {
    Value alg = Value::string(m.intern("deflate"));
    return m.call_public(self, "uncompress", &alg, 1);
  });

  // flash.media: the core has no mixer yet, so sounds are accepted and play
  // silently: scripts that start, stop and turn them keep running.
  Class* transform = m.define_class("flash.media", "SoundTransform", object);
  // The defaults are full volume and a pan of 0, the centre.
  transform->native_init = [](Machine& m, Value self, const Value* a, uint32_t n) {
    m.set_public(self, "volume", Value::number(num(m, a, n, 0, 1)));
    m.set_public(self, "pan", Value::number(num(m, a, n, 1, 0)));
    return Value();
  };
  Class* channel = m.define_class("flash.media", "SoundChannel", ed);
  m.method(channel, "stop", bd_noop);
  m.accessor(channel, "position", [](Machine&, Value, const Value*, uint32_t) { return Value::number(0); }, nullptr);
  for (const char* p : {"leftPeak", "rightPeak"})
    m.accessor(channel, p, [](Machine&, Value, const Value*, uint32_t) { return Value::number(0); }, nullptr);
  stored(m, channel, "soundTransform", 0);
  Class* sound = m.define_class("flash.media", "Sound", ed);
  m.method(sound, "load", bd_noop);
  m.method(sound, "close", bd_noop);
  // Gives the script a real channel object, so that it can add listeners to it or call stop on it
  // straight away.
  m.method(sound, "play", [](Machine& m, Value, const Value*, uint32_t) {
    return m.construct(Value::object(m.find_class("flash.media.SoundChannel")), nullptr, 0);
  });
  for (const char* p : {"length", "bytesLoaded", "bytesTotal"})
    m.accessor(sound, p, [](Machine&, Value, const Value*, uint32_t) { return Value::number(0); }, nullptr);
  Class* mixer = plain(m, "flash.media", "SoundMixer", object);
  m.static_method(mixer, "stopAll", bd_noop);
  m.static_accessor(mixer, "soundTransform", [](Machine& m, Value, const Value*, uint32_t) {
    return m.construct(Value::object(m.find_class("flash.media.SoundTransform")), nullptr, 0);
  }, bd_noop);

  Class* ei = plain(m, "flash.external", "ExternalInterface", object);
  m.static_accessor(ei, "available", ei_available, nullptr);
  m.static_method(ei, "addCallback", ei_add_callback);
  m.static_method(ei, "call", ei_call);
  m.static_const(ei, "marshallExceptions", Value::boolean(false));

  Class* req = m.define_class("flash.net", "URLRequest", object);
  req->native_init = url_request_init;
  Class* loader2 = m.define_class("flash.net", "URLLoader", ed);
  m.method(loader2, "load", url_loader_load);
  m.method(loader2, "close", bd_noop);
  Class* vars = m.define_class("flash.net", "URLVariables", object);
  (void)vars;
  m.global_function("flash.net", "navigateToURL", navigate_to_url);
  // Standalone-player commands mean nothing inside a page.
  m.global_function("flash.system", "fscommand", bd_noop);
  m.global_function("flash.net", "sendToURL", bd_noop);
  Class* shared = plain(m, "flash.net", "SharedObject", object);
  // Each call returns a new object with an empty data field, so values last only as long as the
  // script holds that object. flush and clear are there to be called and do nothing.
  m.static_method(shared, "getLocal", [](Machine& m, Value, const Value*, uint32_t) {
    Object* so = m.new_object();
    so->dyn.set(m.intern("data"), Value::object(m.new_object()));
    so->dyn.set(m.intern("flush"), Value::object(m.native_function(bd_noop, "flush")));
    so->dyn.set(m.intern("clear"), Value::object(m.native_function(bd_noop, "clear")));
    return Value::object(so);
  });

  Class* timer = m.define_class("flash.utils", "Timer", ed);
  timer->native_init = timer_init;
  m.method(timer, "start", timer_start);
  m.method(timer, "stop", timer_stop, 0);
  m.method(timer, "reset", timer_stop, 1);

  Class* security = plain(m, "flash.system", "Security", object);
  m.static_method(security, "allowDomain", bd_noop);
  m.static_method(security, "allowInsecureDomain", bd_noop);
  m.static_method(security, "loadPolicyFile", bd_noop);
  m.static_const(security, "sandboxType", Value::string(m.intern("remote")));
  Class* caps = plain(m, "flash.system", "Capabilities", object);
  // Fixed answers, the same whatever machine the movie runs on. A script that lays itself out by
  // the screen size is told 1920 by 1080.
  m.static_const(caps, "playerType", Value::string(m.intern("PlugIn")));
  m.static_const(caps, "version", Value::string(m.intern("WIN 32,0,0,0")));
  m.static_const(caps, "os", Value::string(m.intern("Windows")));
  m.static_const(caps, "language", Value::string(m.intern("en")));
  m.static_const(caps, "screenResolutionX", Value::integer(1920));
  m.static_const(caps, "screenResolutionY", Value::integer(1080));
  m.static_const(caps, "isDebugger", Value::boolean(false));
  m.static_const(caps, "hasAudio", Value::boolean(true));
  Class* system = plain(m, "flash.system", "System", object);
  m.static_method(system, "gc", bd_noop);
  m.static_const(system, "totalMemory", Value::integer(16 << 20));
  Class* domain = plain(m, "flash.system", "ApplicationDomain", object);
  m.static_accessor(domain, "currentDomain", [](Machine& m, Value self, const Value*, uint32_t) {
    Object* d = m.new_object();
    // getDefinition is the global getDefinitionByName under another name. It is fetched when
    // currentDomain is read, so the global function has to be registered by then, not before this
    // line runs.
    d->dyn.set(m.intern("getDefinition"), m.get_public(Value::object(m.global_object()), "getDefinitionByName"));
    return Value::object(d);
  }, nullptr);
  Class* mouse_ui = plain(m, "flash.ui", "Mouse", object);
  m.static_method(mouse_ui, "hide", bd_noop);
  m.static_method(mouse_ui, "show", bd_noop);
  Class* keyboard = plain(m, "flash.ui", "Keyboard", object);
  // These are the numbers that scripts compare with keyCode in a KeyboardEvent, so whoever fills
  // in that event must use the same codes.
  const std::pair<const char*, int> keys[] = {{"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"SPACE", 32},
                                              {"ENTER", 13}, {"ESCAPE", 27}, {"SHIFT", 16}, {"CONTROL", 17}, {"TAB", 9},
                                              {"BACKSPACE", 8}, {"DELETE", 46}};
  for (auto& [k, v] : keys) m.static_const(keyboard, k, Value::integer(v));
  Class* menu = m.define_class("flash.ui", "ContextMenu", ed);
  m.method(menu, "hideBuiltInItems", bd_noop);
  m.define_class("flash.ui", "ContextMenuItem", ed);
}

}  // namespace brelvin::avm2
