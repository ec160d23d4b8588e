// flash.display.DisplayObject and the leaf classes over it (InteractiveObject,
// Shape, MorphShape, SimpleButton): script wrappers of the core's display
// nodes, their transform, bounds and hit tests.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "avm2/flash/class_support.h"
#include "display/script_filters.h"
#include "display/button.h"
#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::DisplayObject;

// Joins script display objects to the core's display nodes. alloc_display makes the wrapper, asks
// node_kind_for which node the class needs, and links the two; natives later reach the node
// through node_of. Points and rectangles are in pixels for scripts but in twips, 20 to the pixel,
// for the core, so the geometry functions scale both ways. A wrapper can have no node, and
// accessors such as transform_get then answer with neutral values. On destruction the wrapper
// stops ticking and clears the node's script link, but only if that link still names this wrapper.
DisplayObj::~DisplayObj() {
  if (ticking && host) host->ticker(this, false);
  if (!node) return;
  if (auto* l = dynamic_cast<Link*>(node->script.get()); l && l->wrapper == this) node->script.reset();
}

namespace {

// Climbs from the class towards its bases and stops at the first one that belongs to
// flash.display, or is flash.text.TextField or flash.media.Video. A script class that extends
// Shape therefore gets its answer from Shape on the second step. The nearest match wins: Sprite is
// found before DisplayObject, so a Sprite subclass becomes a Clip and does not reach the None
// case.
NodeKind node_kind_for(Class* c) {
  std::u16string name;
  for (Class* k = c; k; k = k->base) {
    if (k->ns && k->ns->uri->text() == u"flash.display" && k->name) { name = k->name->text(); break; }
    if (k->ns && k->ns->uri->text() == u"flash.text" && k->name && k->name->text() == u"TextField") { name = u"TextField"; break; }
    if (k->ns && k->ns->uri->text() == u"flash.media" && k->name && k->name->text() == u"Video") { name = u"Video"; break; }
  }
  if (name == u"Shape") return NodeKind::Shape;
  if (name == u"TextField") return NodeKind::Text;
  if (name == u"Bitmap") return NodeKind::Bitmap;
  if (name == u"SimpleButton") return NodeKind::Button;
  if (name == u"Video") return NodeKind::Video;
  // These classes get a wrapper without a node. get_stage relies on this, since it takes a missing
  // node to mean that the object is the Stage.
  if (name == u"Stage" || name == u"DisplayObject" || name == u"InteractiveObject") return NodeKind::None;
  // Any other name, and a chain with no match, falls back to a clip node.
  return NodeKind::Clip;
}

Object* alloc_display(Machine& m, Class* c) {
  DisplayObj* d = m.alloc<DisplayObj>();
  d->otype = OType::Native;
  DisplayHost* h = display_host(m);
  d->host = h;
  NodeKind kind = node_kind_for(c);
  // With no display host, or with a kind of None, the wrapper is still returned but its node stays
  // null, so callers of node_of have to check the result.
  if (h && kind != NodeKind::None) {
    d->node = h->node_for(c, kind);
    link_display_object(m, d);
  }
  return d;
}

// install_display_objects stores one of these numbers with each accessor, and transform_get and
// transform_set read it back from the running native to know which property was asked for.
enum Transform { kX, kY, kScaleX, kScaleY, kRotation, kAlpha, kVisible, kWidth, kHeight, kInstanceName, kMouseX, kMouseY };

Value mouse_position(Machine& m, DisplayObject* n, Transform axis) {
  display::Stage* st = display_host(m) ? display_host(m)->stage() : nullptr;
  Point mouse = st ? st->mouse() : Point{};
  // The stage gives the mouse in pixels, while nodes work in twips. A mouse at x = 50 becomes
  // 1000; on an unscaled node placed 200 twips to the right the local x is 800, which is returned
  // as 40. With no stage the mouse counts as being at 0, 0.
  Point local = n->global_to_local(Point{mouse.x * 20, mouse.y * 20});
  return Value::number((axis == kMouseX ? local.x : local.y) / 20.0);
}

Value transform_get(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = node_of(self);
  auto field = static_cast<Transform>(m.current_native()->native_data);
  // Without a node the values are those of an untouched object: scale and alpha 1, visible true, a
  // null name, and 0 for position, rotation, size and mouse.
  if (!n) {
    if (field == kInstanceName) return Value::null();
    if (field == kVisible) return Value::boolean(true);
    return Value::number(field == kScaleX || field == kScaleY || field == kAlpha ? 1 : 0);
  }
  switch (field) {
    case kX: return Value::number(n->x());
    case kY: return Value::number(n->y());
    case kScaleX: return Value::number(n->scale_x());
    case kScaleY: return Value::number(n->scale_y());
    case kRotation: return Value::number(n->rotation());
    case kAlpha: return Value::number(n->alpha());
    case kVisible: return Value::boolean(n->visible());
    case kWidth: return Value::number(n->width());
    case kHeight: return Value::number(n->height());
    case kInstanceName: return Value::string(m.str(std::string_view(n->name())));
    case kMouseX: case kMouseY: return mouse_position(m, n, field);
  }
  return Value();
}

Value transform_set(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = node_of(self);
  if (!node) return Value();
  auto field = static_cast<Transform>(m.current_native()->native_data);
  Value v = arg(a, n, 0);
  // Name and visible are handled before the number conversion below, because a name such as "box"
  // would become NaN there and be dropped.
  if (field == kInstanceName) { node->set_name(m.to_utf8(v)); return Value(); }
  if (field == kVisible) { node->set_visible(m.to_boolean(v)); return Value(); }
  double d = m.to_number(v);
  if (!std::isfinite(d)) return Value();  // NaN and infinities leave the object where it was
  // Reached only for a finite number on an object with a node, and before the setter runs. Setting
  // the name or visibility, or passing a rejected number, returns earlier and so does not lock the
  // transform.
  node->lock_transform();
  switch (field) {
    case kX: node->set_x(d); break;
    case kY: node->set_y(d); break;
    case kScaleX: node->set_scale_x(d); break;
    case kScaleY: node->set_scale_y(d); break;
    case kRotation: node->set_rotation(d); break;
    case kAlpha: node->set_alpha(d); break;
    case kWidth: node->set_width(d); break;
    case kHeight: node->set_height(d); break;
    // mouseX and mouseY are registered as getters only, so no field without a setter is expected
    // here.
    default: break;
  }
  return Value();
}

Value get_transform(Machine& m, Value self, const Value*, uint32_t) { return transform_object(m, self); }

// --- how the object is drawn: filters, blend mode, caching ---

Value get_filters(Machine& m, Value self, const Value*, uint32_t) {
  display::DisplayObject* node = node_of(self);
  // An object without a node gives a new empty array on each read, so scripts can take its length
  // without a null check.
  return node ? filters_array(m, node->filters()) : Value::object(m.new_array());
}
Value set_filters(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::DisplayObject* node = node_of(self)) node->set_filters(filters_of(m, arg(a, n, 0)));
  return Value();
}
Value get_blend_mode(Machine& m, Value self, const Value*, uint32_t) {
  display::DisplayObject* node = node_of(self);
  return Value::string(m.intern(display::blend_mode_name(node ? node->blend_mode() : swf::BlendMode::Normal)));
}
// Names Flash does not know leave the mode as it was.
Value set_blend_mode(Machine& m, Value self, const Value* a, uint32_t n) {
  display::DisplayObject* node = node_of(self);
  swf::BlendMode mode;
  // mode starts uninitialised and is read only after blend_mode_named has accepted the name.
  if (node && display::blend_mode_named(m.to_utf8(arg(a, n, 0)), mode)) node->set_blend_mode(mode);
  return Value();
}
// An object with filters is cached whatever the property says.
Value get_cache_as_bitmap(Machine& m, Value self, const Value*, uint32_t) {
  display::DisplayObject* node = node_of(self);
  return Value::boolean(node && (node->cache_as_bitmap() || !node->filters().empty()));
}
Value set_cache_as_bitmap(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::DisplayObject* node = node_of(self)) node->set_cache_as_bitmap(m.to_boolean(arg(a, n, 0)));
  return Value();
}
Value get_opaque_background(Machine& m, Value self, const Value*, uint32_t) {
  display::DisplayObject* node = node_of(self);
  if (!node || !node->opaque_background()) return Value::null();
  Rgba c = *node->opaque_background();
  // Packs the colour as 0xRRGGBB and leaves alpha out: red 255, green 128 and blue 0 give
  // 0xFF8000. The casts widen each channel before it is shifted.
  return Value::uinteger(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
}
Value set_opaque_background(Machine& m, Value self, const Value* a, uint32_t n) {
  display::DisplayObject* node = node_of(self);
  if (!node) return Value();
  Value v = arg(a, n, 0);
  // Null or undefined removes the background, which get_opaque_background then reports as null.
  // Black is different: 0 is a real colour and is stored as one.
  if (v.is_nullish()) node->set_opaque_background(std::nullopt);
  else node->set_opaque_background(color_of(m.to_uint32(v), 1));
  return Value();
}
Value set_transform(Machine& m, Value self, const Value* a, uint32_t n) { return assign_transform(m, self, arg(a, n, 0)); }

Value get_parent(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = node_of(self);
  if (!n) return Value::null();
  // The root node has no parent node, yet scripts expect the Stage above it, so the root is
  // recognised by address and answered with the stage object. Other nodes without a parent are
  // detached and give null.
  if (!n->parent()) {
    DisplayHost* h = display_host(m);
    if (h && h->stage() && n == &h->stage()->root()) return h->stage_object();
    return Value::null();
  }
  return wrapper_of(m, n->parent());
}

Value get_stage(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObj* d = display_object_of(self);
  DisplayHost* h = display_host(m);
  if (!h || !d) return Value::null();
  if (!d->node) return self;  // the Stage itself
  return on_stage(m, d->node.get()) ? h->stage_object() : Value::null();
}

Value get_root(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObject* n = node_of(self);
  if (!n || !on_stage(m, n)) return Value::null();
  // Objects on the stage all share this one root, and the root's own root is itself. An object
  // that is off the stage gets null above.
  return wrapper_of(m, &display_host(m)->stage()->root());
}

Value get_loader_info(Machine& m, Value self, const Value*, uint32_t) { return loader_info_of(m, node_of(self)); }

enum class Direction { ToGlobal, ToLocal };

// Shared by localToGlobal and globalToLocal. The result is a newly built point; without a node it
// holds the same coordinates as the input.
Value convert_point(Machine& m, Value self, Value point, Direction direction) {
  double x = number_field(m, point, "x"), y = number_field(m, point, "y");
  DisplayObject* node = node_of(self);
  if (!node) return point_object(m, x, y);
  Point twips{static_cast<float>(x * 20), static_cast<float>(y * 20)};
  // For an unscaled node placed 100 twips to the right, x = 10 enters as 200 twips. ToGlobal gives
  // 300, returned as 15, and ToLocal gives 100, returned as 5.
  Point r = direction == Direction::ToGlobal ? node->global_matrix().apply(twips) : node->global_to_local(twips);
  return point_object(m, r.x / 20.0, r.y / 20.0);
}

Value local_to_global(Machine& m, Value self, const Value* a, uint32_t n) {
  return convert_point(m, self, arg(a, n, 0), Direction::ToGlobal);
}
Value global_to_local(Machine& m, Value self, const Value* a, uint32_t n) {
  return convert_point(m, self, arg(a, n, 0), Direction::ToLocal);
}

// Gives the upright box around the object as seen from the space of the object passed in. With no
// argument, or one without a node, the box is in global coordinates, which hit_test_object depends
// on.
Value get_bounds(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = node_of(self);
  if (!node) return rect_object(m, 0, 0, 0, 0);
  swf::Rect b = node->bounds();
  DisplayObject* space = node_of(arg(a, n, 0));
  Matrix to = node->global_matrix();
  if (space) {
    Matrix inv;
    // The product applies the node's own global matrix first and then goes from global into the
    // target space, so the order of the factors matters. If the target's matrix cannot be
    // inverted, for example at scale 0, the box stays in global coordinates.
    if (space->global_matrix().invert(inv)) to = inv * to;
  }
  // Only a box that is empty in both directions becomes the zero rectangle. A flat line has extent
  // along one axis and still goes through the corner mapping.
  if (b.x_max <= b.x_min && b.y_max <= b.y_min) return rect_object(m, 0, 0, 0, 0);
  float xs[2] = {static_cast<float>(b.x_min), static_cast<float>(b.x_max)}, ys[2] = {static_cast<float>(b.y_min), static_cast<float>(b.y_max)};
  // Starting from opposite infinities lets the first corner set all four limits, wherever it lies.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // All four corners are mapped because rotation or skew can make any of them the outermost. A box
  // of 200 by 100 twips at the origin, turned by 90 degrees, covers x from -100 to 0 and y from 0
  // to 200, so the result is x -5, y 0, width 5, height 10.
  for (float x : xs)
    for (float y : ys) {
      Point p = to.apply(Point{x, y});
      x0 = std::min(x0, double(p.x)); y0 = std::min(y0, double(p.y));
      x1 = std::max(x1, double(p.x)); y1 = std::max(y1, double(p.y));
    }
  return rect_object(m, x0 / 20, y0 / 20, (x1 - x0) / 20, (y1 - y0) / 20);
}

Value hit_test_point(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObject* node = node_of(self);
  if (!node) return Value::boolean(false);
  double x = number_arg(m, a, n, 0), y = number_arg(m, a, n, 1);
  bool shape = m.to_boolean(arg(a, n, 2));
  // The script passes global pixels, and the point is moved into the node's own space instead of
  // moving the node outwards. The plain box test below therefore follows the object's rotation,
  // unlike a test against the upright box from get_bounds.
  Point local = node->global_to_local(Point{static_cast<float>(x * 20), static_cast<float>(y * 20)});
  // With the third argument true the node decides by its own hit test; otherwise only the bounds
  // count, with their edges included.
  if (shape) return Value::boolean(node->hit_test(local));
  swf::Rect b = node->bounds();
  return Value::boolean(local.x >= b.x_min && local.x <= b.x_max && local.y >= b.y_min && local.y <= b.y_max);
}

Value hit_test_object(Machine& m, Value self, const Value* a, uint32_t n) {
  // Passing no arguments asks get_bounds for global boxes, so the two objects can be compared even
  // when they have different parents.
  Value mine = get_bounds(m, self, nullptr, 0);
  Value other = get_bounds(m, arg(a, n, 0), nullptr, 0);
  auto f = [&](Value r, const char* k) { return number_field(m, r, k); };
  // The boxes overlap when each one starts before the other ends, on both axes. The comparisons
  // are strict, so boxes that only touch do not hit: with x from 0 to 10 and from 10 to 20, the
  // test 10 < 10 fails.
  bool hit = f(mine, "x") < f(other, "x") + f(other, "width") && f(other, "x") < f(mine, "x") + f(mine, "width") &&
             f(mine, "y") < f(other, "y") + f(other, "height") && f(other, "y") < f(mine, "y") + f(mine, "height");
  return Value::boolean(hit);
}

// --- SimpleButton: the objects its states show and its hit area ---

display::Button* button_of(Value v) {
  DisplayObject* n = node_of(v);
  // The kind has to be checked before the static_cast, which does no check of its own. Wrappers of
  // other nodes, and values without a node, give null.
  return n && n->kind() == display::ObjectKind::Button ? static_cast<display::Button*>(n) : nullptr;
}

// Indexed by the part number in set_part, so the order has to match display::Button::Part.
// button_init relies on the same numbering for its arguments.
const char* const kPartNames[] = {"upState", "overState", "downState", "hitTestState"};

// The part's script object is also kept on the button's, so it lives as
// long as the button shows it.
void set_part(Machine& m, Value self, display::Button::Part part, Value state) {
  display::Button* b = button_of(self);
  if (!b) return;
  DisplayObject* node = node_of(state);
  // The button receives a shared pointer to the node. A state without a node, such as null, clears
  // the part.
  b->set_part(part, node ? node->shared_from_this() : nullptr);
  // The "\x01" prefix keeps this hidden entry apart from an ordinary property called upState or
  // the like. Storing null when there is no node releases the script object kept for the earlier
  // state.
  self.o->dyn.set(m.intern(std::string("\x01") + kPartNames[int(part)]), node ? state : Value::null());
  self.o->dyn.entries.back().enumerable = false;
}

Value part_get(Machine& m, Value self, const Value*, uint32_t) {
  display::Button* b = button_of(self);
  if (!b) return Value::null();
  const display::ObjectPtr& node = b->part(display::Button::Part(m.current_native()->native_data));
  // The answer comes from the button's current part, not from the hidden entry that set_part
  // writes, so it reflects what the core button holds.
  return node ? wrapper_of(m, node.get()) : Value::null();
}

Value part_set(Machine& m, Value self, const Value* a, uint32_t n) {
  set_part(m, self, display::Button::Part(m.current_native()->native_data), arg(a, n, 0));
  return Value();
}

// new SimpleButton(upState, overState, downState, hitTestState)
Value button_init(Machine& m, Value self, const Value* a, uint32_t n) {
  // Missing, null and undefined arguments are skipped, which leaves those parts as they were
  // instead of clearing them. Arguments after the fourth are ignored.
  for (uint32_t i = 0; i < 4 && i < n; ++i)
    if (!a[i].is_nullish()) set_part(m, self, display::Button::Part(i), a[i]);
  return Value();
}

enum ButtonFlag { kEnabled, kHandCursor };

Value flag_get(Machine& m, Value self, const Value*, uint32_t) {
  display::Button* b = button_of(self);
  bool hand = m.current_native()->native_data == kHandCursor;
  // An object without a button node reports true for both flags.
  return Value::boolean(!b || (hand ? b->use_hand_cursor : b->enabled));
}

Value flag_set(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Button* b = button_of(self);
  if (!b) return Value();
  // Converted once, then written through the conditional below, which selects one of the two
  // fields as the target of the assignment.
  bool v = m.to_boolean(arg(a, n, 0));
  (m.current_native()->native_data == kHandCursor ? b->use_hand_cursor : b->enabled) = v;
  return Value();
}

}  // namespace

// Bases have to be defined before the classes built on them: EventDispatcher must already exist,
// and the DisplayObject and InteractiveObject classes made here are passed on as bases. The
// allocator is given once, at DisplayObject.
void install_display_objects(Machine& m) {
  using Default = Member::Default;
  Class* display_object = m.define_class("flash.display", "DisplayObject", m.find_class("flash.events.EventDispatcher"), alloc_display);
  declare_members(m, display_object, {
      Member::property("x", transform_get, transform_set, kX),
      Member::property("y", transform_get, transform_set, kY),
      Member::property("scaleX", transform_get, transform_set, kScaleX),
      Member::property("scaleY", transform_get, transform_set, kScaleY),
      Member::property("rotation", transform_get, transform_set, kRotation),
      Member::property("alpha", transform_get, transform_set, kAlpha),
      Member::property("visible", transform_get, transform_set, kVisible),
      Member::property("width", transform_get, transform_set, kWidth),
      Member::property("height", transform_get, transform_set, kHeight),
      Member::property("name", transform_get, transform_set, kInstanceName),
      Member::getter("mouseX", transform_get, kMouseX),
      Member::getter("mouseY", transform_get, kMouseY),
      Member::getter("parent", get_parent),
      Member::getter("stage", get_stage),
      Member::getter("root", get_root),
      Member::getter("loaderInfo", get_loader_info),
      Member::stored("mask"),
      Member::stored("scrollRect"),
      Member::property("transform", get_transform, set_transform),
      Member::property("opaqueBackground", get_opaque_background, set_opaque_background),
      Member::stored("scale9Grid"),
      Member::stored("accessibilityProperties"),
      Member::property("filters", get_filters, set_filters),
      Member::property("blendMode", get_blend_mode, set_blend_mode),
      Member::property("cacheAsBitmap", get_cache_as_bitmap, set_cache_as_bitmap),
      Member::method("localToGlobal", local_to_global),
      Member::method("globalToLocal", global_to_local),
      Member::method("getBounds", get_bounds),
      Member::method("getRect", get_bounds),
      Member::method("hitTestPoint", hit_test_point),
      Member::method("hitTestObject", hit_test_object),
  });

  Class* interactive = m.define_class("flash.display", "InteractiveObject", display_object);
  declare_members(m, interactive, {
      Member::stored("mouseEnabled", Default::True),
      Member::stored("doubleClickEnabled", Default::False),
      Member::stored("tabEnabled", Default::False),
      Member::stored("focusRect"),
      Member::stored("contextMenu"),
      Member::stored("tabIndex"),
  });

  Class* shape = m.define_class("flash.display", "Shape", display_object);
  declare_members(m, shape, {Member::getter("graphics", get_graphics)});
  m.define_class("flash.display", "MorphShape", display_object);
  Class* button = m.define_class("flash.display", "SimpleButton", interactive);
  button->native_init = button_init;
  // The part number travels as the accessor's native data and is cast back in part_get and
  // part_set, so one pair of functions serves the four states.
  declare_members(m, button, {
      Member::property("upState", part_get, part_set, int32_t(display::Button::Part::Up)),
      Member::property("overState", part_get, part_set, int32_t(display::Button::Part::Over)),
      Member::property("downState", part_get, part_set, int32_t(display::Button::Part::Down)),
      Member::property("hitTestState", part_get, part_set, int32_t(display::Button::Part::Hit)),
      Member::property("enabled", flag_get, flag_set, kEnabled),
      Member::property("useHandCursor", flag_get, flag_set, kHandCursor),
      Member::property("soundTransform", get_display_sound_transform, set_display_sound_transform),
  });
}

}  // namespace brelvin::avm2
