// MovieClip: timeline control, depths, clips made by script, geometry,
// dragging and the drawing API.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/ops.h"

namespace brelvin::avm1 {

using ops::request_url;
using ops::url_encode_variables;

namespace {

// The host a clip method runs under: every clip wrapper knows it through
// the machine's bridge.
Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// Returns null when the receiver is not a movie clip, and the clip-only methods below turn that
// null into an undefined result or a no-op.
display::MovieClip* self_clip(const Value& self) { return Avm1Host::as_clip(self); }

// Wider than self_clip: it accepts a wrapper for whatever kind of display object. Depth, bounds,
// hit test and point conversion use it because they need nothing that is particular to a clip. The
// result is null when the value holds no reference or the reference no longer yields an object.
display::DisplayObject* self_object(const Value& self) {
  DisplayObjectRef* r = Avm1Host::as_ref(self);
  return r ? r->object() : nullptr;
}

// Reads an optional numeric argument. A missing, undefined or NaN argument gives the default, so
// callers can clamp and cast without meeting NaN. Infinity still passes through, which is why the
// callers that cast to an integer clamp first.
double num(Machine& m, const Value* args, int argc, int i, double dflt = 0) {
  if (i >= argc || args[i].is_undefined()) return dflt;
  double n = m.to_number(args[i]);
  return std::isnan(n) ? dflt : n;
}

// Turns a script depth into the internal depth used by the display list. Scripts count from 0
// where the display list counts from kDepthOffset, so script depth 5 becomes kDepthOffset + 5, and
// mc_get_depth subtracts the same amount on the way out.
int script_depth_arg(Machine& m, const Value* args, int argc, int i) {
  double d = num(m, args, argc, i, 0);
  // The clamp comes before the cast because converting a double that int cannot hold is undefined
  // behaviour. A missing or NaN depth has already become 0 in num.
  d = std::max(-1048576.0, std::min(d, 2130690045.0));
  return int(d) + kDepthOffset;
}

// Shared body of gotoAndPlay and gotoAndStop; `play` is the only difference between them. The
// argument is either a frame label or a 1-based frame number.
void go(Machine& m, const Value& self, const Value* args, int argc, bool play) {
  display::MovieClip* c = self_clip(self);
  if (!c || argc < 1) return;
  const Value& f = args[0];
  if (f.is_string()) {
    std::string_view s = f.s->view();
    // A string of one to eight digits counts as a frame number, so "12" goes to frame 12. The
    // empty string, "12a" or a string of nine digits is looked up as a label instead.
    bool digits = !s.empty() && s.size() < 9;
    for (char ch : s) digits &= ch >= '0' && ch <= '9';
    if (!digits) {
      c->goto_label(s, play);
      return;
    }
  }
  double n = m.to_number(f);
  // The comparison also rejects NaN, so 0, negative numbers and values that are not numbers leave
  // the playhead where it is. The cap at 16000 keeps the cast to uint32_t in range even for
  // infinity; a fraction is cut off, so 2.7 means frame 2.
  if (n >= 1) c->goto_frame(uint32_t(std::min(n, 16000.0)), play);
}

Value mc_play(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->play();
  return Value();
}
Value mc_stop(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->stop();
  return Value();
}
Value mc_next(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->next_frame();
  return Value();
}
Value mc_prev(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->prev_frame();
  return Value();
}
Value mc_goto_play(Machine& m, Value self, const Value* args, int argc) {
  go(m, self, args, argc, true);
  return Value();
}
Value mc_goto_stop(Machine& m, Value self, const Value* args, int argc) {
  go(m, self, args, argc, false);
  return Value();
}

// Gives the depth in script terms, the inverse of script_depth_arg. An object at an internal depth
// below kDepthOffset therefore reports a negative number.
Value mc_get_depth(Machine&, Value self, const Value*, int) {
  display::DisplayObject* o = self_object(self);
  return o ? Value::number(o->depth() - kDepthOffset) : Value();
}

// The argument is either another display object or a depth number. An object is tried first, and
// only when that fails is the argument converted to a number.
Value mc_swap_depths(Machine& m, Value self, const Value* args, int argc) {
  display::DisplayObject* o = self_object(self);
  if (!o || !o->parent() || argc < 1) return Value();
  int depth;
  if (display::DisplayObject* other = self_object(args[0])) {
    // Depths only have meaning within one parent, so objects with different parents are left
    // alone.
    if (other->parent() != o->parent()) return Value();
    // This depth comes straight from the display list and already includes kDepthOffset; sending
    // it through script_depth_arg would add the offset a second time.
    depth = other->depth();
  } else {
    depth = script_depth_arg(m, args, argc, 0);
  }
  o->parent()->swap_depths(o, depth);
  // Once a script has chosen the depth, the object is no longer marked as placed by the timeline.
  // This happens even if the new depth equals the old one.
  o->set_placed_by_timeline(false);
  return Value();
}

// The result is never below 0 in script terms. If the highest child sits below kDepthOffset, or
// there is none above it, the max picks kDepthOffset and the script sees 0; with a child at script
// depth 7 it sees 8.
Value mc_next_depth(Machine&, Value self, const Value*, int) {
  display::MovieClip* c = self_clip(self);
  if (!c) return Value();
  int next = std::max(c->highest_depth() + 1, kDepthOffset);
  return Value::number(next - kDepthOffset);
}

// Returns undefined for an empty depth. A child of whatever kind is returned through the host's
// wrapper, so the script gets an object and not the raw display pointer.
Value mc_instance_at_depth(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c) return Value();
  display::DisplayObject* o = c->child_at_depth(script_depth_arg(m, args, argc, 0));
  return o ? Value::object(host_of(m).wrap(o)) : Value();
}

// Arguments are the two strings handed to the host's attach, the depth, and an optional object
// passed on as the last parameter. Fewer than three arguments do nothing, so the depth cannot be
// left out here.
Value mc_attach_movie(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c || argc < 3) return Value();
  Object* made = host_of(m).attach(*c, m.to_string(args[0]), m.to_string(args[1]),
                                   script_depth_arg(m, args, argc, 2), arg(args, argc, 3).as_object());
  return Value::object(made);
}

// Arguments are the new name, the depth and an optional object of initial properties. The host
// makes the copy; this method only adds the properties afterwards.
Value mc_duplicate(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o || argc < 2) return Value();
  Object* made = host_of(m).duplicate(o, m.to_string(args[0]), script_depth_arg(m, args, argc, 1));
  if (made) {
    if (Object* init = arg(args, argc, 2).as_object()) {
      std::vector<Str*> names;
      m.enumerate(init, names);
      // Each value goes through get and put rather than a raw copy of slots, so what lands on the
      // new clip is the value read from the source object at this moment.
      for (Str* n : names) m.put(made, n->view(), m.get(init, n->view()));
    }
  }
  return Value::object(made);
}

// Builds a clip with no timeline (the null second argument), which shares the movie of its parent
// clip. The missing timeline is also what makes clip_bytes report 0 for such a clip when nothing
// has been loaded into it.
Value mc_create_empty(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c || argc < 2) return Value();
  auto clip = std::make_shared<display::MovieClip>(c->movie_ptr(), nullptr);
  clip->set_stage(c->stage());
  // The raw pointer is taken before the shared pointer is moved into place_scripted, because
  // `clip` is empty after the move. It is used for wrapping only if placing succeeded, when the
  // display list is expected to hold the object.
  display::DisplayObject* raw = clip.get();
  if (!host_of(m).place_scripted(*c, std::move(clip), m.to_string(args[0]), script_depth_arg(m, args, argc, 1),
                                 nullptr))
    return Value();
  return Value::object(host_of(m).wrap(raw));
}

// Arguments are name, depth, x, y, width and height, and all six must be present. Creation follows
// the same steps as mc_create_empty: build, set the stage, keep a raw pointer, place, then wrap.
Value mc_create_text_field(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c || argc < 6) return Value();
  auto field = std::make_shared<display::EditText>(nullptr);
  field->set_stage(c->stage());
  // Position and size are set before the field is placed, so it enters the display list with its
  // final geometry.
  field->set_x(num(m, args, argc, 2));
  field->set_y(num(m, args, argc, 3));
  field->set_size(float(num(m, args, argc, 4)), float(num(m, args, argc, 5)));
  display::DisplayObject* raw = field.get();
  if (!host_of(m).place_scripted(*c, std::move(field), m.to_string(args[0]), script_depth_arg(m, args, argc, 1),
                                 nullptr))
    return Value();
  return Value::object(host_of(m).wrap(raw));
}

// The decision whether this object may be removed lies with the host; nothing is checked here
// except that the receiver is an object.
Value mc_remove(Machine& m, Value self, const Value*, int) {
  if (Object* o = self.as_object()) host_of(m).remove(o);
  return Value();
}

// Corners of an object's own bounds, in another object's space (pixels).
struct Box {
  // Pixels, not twips. The field order matters because bounds_in fills the struct by position:
  // both x values first, then both y values.
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

// Maps the object's local bounds to global space and from there into `space`; a null `space`
// leaves them in global space. Empty bounds give a box of zeros, which cannot be told from a real
// point at the origin, so mc_hit_test checks emptiness separately for two objects.
Box bounds_in(display::DisplayObject& o, display::DisplayObject* space) {
  swf::Rect r = o.bounds();
  if (r.empty()) return {};
  Matrix g = o.global_matrix();
  // All four corners are mapped, since under rotation two opposite corners are not enough. A
  // square turned by 45 degrees has its extremes on four different corners.
  Point corners[4] = {{float(r.x_min), float(r.y_min)}, {float(r.x_max), float(r.y_min)},
                      {float(r.x_min), float(r.y_max)}, {float(r.x_max), float(r.y_max)}};
  // Starts inverted, with huge minimums and tiny maximums, so the first corner replaces all four
  // values.
  Box b{1e300, -1e300, 1e300, -1e300};
  for (Point p : corners) {
    Point s = g.apply(p);
    if (space) s = space->global_to_local(s);
    // Display geometry is in twips, 20 to the pixel, so 200 becomes 10 here.
    b.x_min = std::min(b.x_min, double(s.x) / 20);
    b.x_max = std::max(b.x_max, double(s.x) / 20);
    b.y_min = std::min(b.y_min, double(s.y) / 20);
    b.y_max = std::max(b.y_max, double(s.y) / 20);
  }
  return b;
}

// Without an argument the box is in the object's own space: its corners go to global space and
// back again. An argument that is not a display object gives a null space, and the result is then
// in global coordinates.
Value mc_get_bounds(Machine& m, Value self, const Value* args, int argc) {
  display::DisplayObject* o = self_object(self);
  if (!o) return Value();
  display::DisplayObject* space = argc > 0 ? self_object(args[0]) : o;
  Box b = bounds_in(*o, space);
  Object* out = m.new_object();
  m.put(out, "xMin", Value::number(b.x_min));
  m.put(out, "xMax", Value::number(b.x_max));
  m.put(out, "yMin", Value::number(b.y_min));
  m.put(out, "yMax", Value::number(b.y_max));
  return Value::object(out);
}

// Has two forms, chosen by the argument count: two or more arguments test a point (x, y and an
// optional shape flag), a single one tests against another display object.
Value mc_hit_test(Machine& m, Value self, const Value* args, int argc) {
  display::DisplayObject* o = self_object(self);
  if (!o || argc < 1) return Value::boolean(false);
  if (argc >= 2) {
    // Stage pixels; with the shape flag the drawn shape, else the bounds.
    Point stage_pt{float(num(m, args, argc, 0) * 20), float(num(m, args, argc, 1) * 20)};
    // The object's own hit_test works in local coordinates, so the stage point is converted first.
    // The bounds test below needs no such step because its box is already in global space.
    if (m.to_bool(arg(args, argc, 2))) return Value::boolean(o->hit_test(o->global_to_local(stage_pt)));
    Box b = bounds_in(*o, nullptr);
    double x = stage_pt.x / 20.0, y = stage_pt.y / 20.0;
    return Value::boolean(x >= b.x_min && x <= b.x_max && y >= b.y_min && y <= b.y_max);
  }
  display::DisplayObject* other = self_object(args[0]);
  if (!other) return Value::boolean(false);
  // Both boxes are taken in global space so that objects under different parents can be compared.
  Box a = bounds_in(*o, nullptr), b = bounds_in(*other, nullptr);
  // The comparisons include equality, so boxes that only share an edge count as touching: 0 to 10
  // and 10 to 20 overlap.
  bool overlap = a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
  // Empty objects would otherwise take part as a zero-sized box at the origin and hit whatever
  // covers that point.
  return Value::boolean(overlap && !o->bounds().empty() && !other->bounds().empty());
}

// Changes the given point object in place and returns undefined, so a script must read x and y
// from the object it passed. The conversion scales to twips, maps, and scales back. Both
// coordinates are read before either is written, because each result depends on both inputs under
// rotation.
Value convert_point(Machine& m, Value self, const Value* args, int argc, bool to_global) {
  display::DisplayObject* o = self_object(self);
  Object* pt = arg(args, argc, 0).as_object();
  if (!o || !pt) return Value();
  Point p{float(m.to_number(m.get(pt, "x")) * 20), float(m.to_number(m.get(pt, "y")) * 20)};
  Point q = to_global ? o->global_matrix().apply(p) : o->global_to_local(p);
  m.put(pt, "x", Value::number(q.x / 20.0));
  m.put(pt, "y", Value::number(q.y / 20.0));
  return Value();
}

Value mc_local_to_global(Machine& m, Value self, const Value* args, int argc) {
  return convert_point(m, self, args, argc, true);
}
Value mc_global_to_local(Machine& m, Value self, const Value* args, int argc) {
  return convert_point(m, self, args, argc, false);
}

// Arguments are the lock-to-centre flag and then four limits. The limits count only when all four
// are present; with fewer, `constrained` is false although num still supplies values for them.
Value mc_start_drag(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  bool constrained = argc >= 5;
  host_of(m).start_drag(o, m.to_bool(arg(args, argc, 0)), constrained, num(m, args, argc, 1),
                        num(m, args, argc, 2), num(m, args, argc, 3), num(m, args, argc, 4));
  return Value();
}

// Ignores its receiver: the host stops the current drag, whichever clip the method is called on.
Value mc_stop_drag(Machine& m, Value, const Value*, int) {
  host_of(m).stop_drag();
  return Value();
}

// While a movie loads into the clip, the bytes so far and the total (the
// server's, or 0 while it is unknown); after, the movie's size. A clip
// made by script has loaded nothing.
double clip_bytes(Machine& m, Value self, bool total) {
  // Three sources are tried in order: a load in progress, the byte count stored on the clip, and
  // the size of its movie. Only the first can make the loaded and total figures differ; in the
  // other cases both methods return the same number.
  display::MovieClip* c = self_clip(self);
  if (!c) return 0;
  uint64_t loaded = 0;
  int64_t expected = -1;
  // Both variables are filled by the call. A negative `expected` means the total is not known, and
  // the max turns it into 0.
  if (host_of(m).load_progress(self.as_object(), loaded, expected))
    return total ? double(std::max<int64_t>(expected, 0)) : double(loaded);
  if (c->loaded_bytes()) return double(c->loaded_bytes());
  if (!c->timeline()) return 0;
  // The body is what follows the SWF header's signature, version and length, which take 8 bytes,
  // so they are added to arrive at the whole file.
  return double(c->movie().container.body.size() + 8);
}

Value mc_bytes_loaded(Machine& m, Value self, const Value*, int) { return Value::number(clip_bytes(m, self, false)); }
Value mc_bytes_total(Machine& m, Value self, const Value*, int) { return Value::number(clip_bytes(m, self, true)); }

// "GET" / "POST" (any case) send the clip's variables that way.
void method_arg(Machine& m, Value self, const Value* args, int argc, int at, UrlRequest& r) {
  // The index `at` differs per caller because getURL has a window argument before the method and
  // loadMovie does not.
  std::string method = argc > at ? m.to_string(args[at]) : "";
  for (char& ch : method) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  r.method = method == "get" ? UrlMethod::Get : method == "post" ? UrlMethod::Post : UrlMethod::None;
  // The variables are encoded now, so the request carries their values as of this call. With no
  // recognised method nothing is encoded.
  if (r.method != UrlMethod::None) r.variables = url_encode_variables(m, self.as_object());
}

// Arguments are the URL, the target and the method. The request is handed on even if the URL is
// empty, unlike in mc_load_movie.
Value mc_get_url(Machine& m, Value self, const Value* args, int argc) {
  UrlRequest r;
  r.url = m.to_string(arg(args, argc, 0));
  r.target = argc > 1 ? m.to_string(args[1]) : "";
  method_arg(m, self, args, argc, 2, r);
  request_url(m, r);
  return Value();
}

// The clip is named twice in the request, by its path and by the object itself, with the load flag
// telling request_url to treat it as a destination for content.
Value mc_load_movie(Machine& m, Value self, const Value* args, int argc) {
  UrlRequest r;
  r.url = m.to_string(arg(args, argc, 0));
  r.target = host_of(m).target_path(self.as_object());
  r.load_into_target = true;
  r.target_object = self.as_object();
  method_arg(m, self, args, argc, 1, r);
  // The check comes last, so the arguments are still converted to strings for an empty URL; only
  // the request is dropped.
  if (!r.url.empty()) request_url(m, r);
  return Value();
}

// Uses the same kind of request as loadMovie, but with the variables flag and only the path as its
// destination.
Value mc_load_variables(Machine& m, Value self, const Value* args, int argc) {
  UrlRequest r;
  r.url = m.to_string(arg(args, argc, 0));
  r.target = host_of(m).target_path(self.as_object());
  r.load_variables = true;
  request_url(m, r);
  return Value();
}

// The self_clip check limits this to movie clips, since the host call itself is given only a plain
// script object.
Value mc_unload_movie(Machine& m, Value self, const Value*, int) {
  if (self_clip(self)) host_of(m).unload_movie(self.as_object(), -1);
  return Value();
}

// --- drawing ---------------------------------------------------------------------

Rgba color_arg(Machine& m, const Value* args, int argc, int rgb_at, int alpha_at) {
  // Reads a 0xRRGGBB colour and an alpha in percent from the given argument positions. Missing
  // values mean black and fully opaque. Colour 0xFF8000 with alpha 40 gives red 255, green 128,
  // blue 0 and alpha 40 * 2.55 = 102.
  uint32_t rgb = to_uint32(num(m, args, argc, rgb_at, 0));
  double alpha = num(m, args, argc, alpha_at, 100);
  alpha = std::max(0.0, std::min(alpha, 100.0));
  return Rgba{uint8_t(rgb >> 16 & 0xFF), uint8_t(rgb >> 8 & 0xFF), uint8_t(rgb & 0xFF),
              uint8_t(std::lround(alpha * 2.55))};
}

Value mc_begin_fill(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c) return Value();
  // An undefined colour ends the current fill instead of starting a black one, which is what
  // color_arg would otherwise produce from its default.
  if (argc < 1 || args[0].is_undefined()) c->graphics().end_fill();
  else c->graphics().begin_fill(color_arg(m, args, argc, 0, 1));
  return Value();
}

// The gradient matrix: either {a,b,d,e,g,h} over a unit square, or
// {matrixType:"box", x, y, w, h, r}. The gradient square spans 32768
// units.
Matrix gradient_matrix(Machine& m, Object* o) {
  Matrix g;
  if (!o) return g;
  // Scales sizes in pixels down to the gradient square, so that its full width of 32768 units
  // covers the requested width.
  constexpr double unit = 1.0 / 32768;
  if (m.to_string(m.get(o, "matrixType")) == "box") {
    double x = m.to_number(m.get(o, "x")), y = m.to_number(m.get(o, "y"));
    double w = m.to_number(m.get(o, "w")), h = m.to_number(m.get(o, "h"));
    double r = m.to_number(m.get(o, "r"));
    if (std::isnan(r)) r = 0;
    // Rotation by r radians combined with the scale. For x 10, y 20, w 200, h 100 and r 0, a is
    // 200/32768, d is 100/32768 and b and c are 0.
    g.a = w * std::cos(r) * unit;
    g.b = w * std::sin(r) * unit;
    g.c = -h * std::sin(r) * unit;
    g.d = h * std::cos(r) * unit;
    // The gradient square is centred on the origin, so the translation is the centre of the box
    // and not its corner: 10 + 200/2 = 110 and 20 + 100/2 = 70 in the example above.
    g.tx = x + w / 2;
    g.ty = y + h / 2;
    return g;
  }
  // The script names follow a 3x3 matrix, whose third column is left out. That is why d and e land
  // in c and d here, and g and h are the translation.
  g.a = m.to_number(m.get(o, "a")) * unit;
  g.b = m.to_number(m.get(o, "b")) * unit;
  g.c = m.to_number(m.get(o, "d")) * unit;
  g.d = m.to_number(m.get(o, "e")) * unit;
  g.tx = m.to_number(m.get(o, "g"));
  g.ty = m.to_number(m.get(o, "h"));
  return g;
}

// Arguments are the type, then parallel arrays of colours, alphas and ratios, then the matrix
// object. All three arrays are required; otherwise the call has no effect and the current fill
// stays.
Value mc_begin_gradient_fill(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  Array* colors = as_array(arg(args, argc, 1));
  Array* alphas = as_array(arg(args, argc, 2));
  Array* ratios = as_array(arg(args, argc, 3));
  if (!c || !colors || !alphas || !ratios) return Value();
  // The shortest array sets the number of stops, so no index runs past an end, and entries beyond
  // the fifteenth are ignored.
  size_t n = std::min({colors->items.size(), alphas->items.size(), ratios->items.size(), size_t(15)});
  std::vector<render::GradientStop> stops;
  for (size_t i = 0; i < n; ++i) {
    // Packs one colour and its alpha as if they were call arguments, so color_arg applies the same
    // defaults and limits as for a plain fill.
    Value cv[2] = {colors->items[i], alphas->items[i]};
    render::GradientStop s;
    s.color = color_arg(m, cv, 2, 0, 1);
    // The order of operands makes NaN come out as 0: min hands the NaN on and max(0.0, NaN)
    // returns its first operand. The cast to uint8_t therefore gets a value from 0 to 255.
    s.ratio = uint8_t(std::max(0.0, std::min(m.to_number(ratios->items[i]), 255.0)));
    stops.push_back(s);
  }
  // Exactly "radial" selects the radial kind; whatever else is passed gives a linear gradient.
  bool radial = m.to_string(arg(args, argc, 0)) == "radial";
  c->graphics().begin_gradient_fill(radial ? render::Paint::Kind::Radial : render::Paint::Kind::Linear,
                                    std::move(stops), gradient_matrix(m, arg(args, argc, 4).as_object()),
                                    render::Spread::Pad, render::Interpolation::Rgb, 0);
  return Value();
}

Value mc_end_fill(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->graphics().end_fill();
  return Value();
}

Value mc_line_style(Machine& m, Value self, const Value* args, int argc) {
  display::MovieClip* c = self_clip(self);
  if (!c) return Value();
  if (argc < 1 || args[0].is_undefined()) {
    // The width -1 stands apart from the widths set below, which are clamped to 0 or more, so a
    // width of 0 is still a line style of its own.
    c->graphics().line_style(-1, Rgba{});
    return Value();
  }
  double width = std::max(0.0, std::min(num(m, args, argc, 0), 255.0));
  c->graphics().line_style(width, color_arg(m, args, argc, 1, 2));
  return Value();
}

Value mc_move_to(Machine& m, Value self, const Value* args, int argc) {
  // The drawing calls pass pixels as the script gave them, without the factor of 20 used for
  // bounds, and a missing coordinate counts as 0.
  if (auto* c = self_clip(self)) c->graphics().move_to(num(m, args, argc, 0), num(m, args, argc, 1));
  return Value();
}

Value mc_line_to(Machine& m, Value self, const Value* args, int argc) {
  if (auto* c = self_clip(self)) c->graphics().line_to(num(m, args, argc, 0), num(m, args, argc, 1));
  return Value();
}

// The first pair is the control point and the second the end point of a quadratic curve; the order
// is passed on unchanged.
Value mc_curve_to(Machine& m, Value self, const Value* args, int argc) {
  if (auto* c = self_clip(self))
    c->graphics().curve_to(num(m, args, argc, 0), num(m, args, argc, 1), num(m, args, argc, 2),
                           num(m, args, argc, 3));
  return Value();
}

Value mc_clear(Machine&, Value self, const Value*, int) {
  if (auto* c = self_clip(self)) c->graphics().clear();
  return Value();
}

}  // namespace

// Fills the MovieClip prototype that the machine already owns. The class function itself does
// nothing and has no constructor, so clips come from the timeline or from methods such as
// createEmptyMovieClip. getBounds and getRect share one function and so give equal results.
void install_movie_clip(Machine& m, Avm1Host&) {
  Object* p = m.protos.movie_clip;
  define_class(m, m.global, "MovieClip", [](Machine&, Value, const Value*, int) { return Value(); }, nullptr, p);
  struct { const char* name; NativeFn fn; } methods[] = {
      {"play", mc_play}, {"stop", mc_stop}, {"nextFrame", mc_next}, {"prevFrame", mc_prev},
      {"gotoAndPlay", mc_goto_play}, {"gotoAndStop", mc_goto_stop},
      {"getDepth", mc_get_depth}, {"swapDepths", mc_swap_depths},
      {"getNextHighestDepth", mc_next_depth}, {"getInstanceAtDepth", mc_instance_at_depth},
      {"attachMovie", mc_attach_movie}, {"duplicateMovieClip", mc_duplicate},
      {"createEmptyMovieClip", mc_create_empty}, {"createTextField", mc_create_text_field},
      {"removeMovieClip", mc_remove}, {"getBounds", mc_get_bounds}, {"getRect", mc_get_bounds},
      {"hitTest", mc_hit_test}, {"localToGlobal", mc_local_to_global},
      {"globalToLocal", mc_global_to_local}, {"startDrag", mc_start_drag}, {"stopDrag", mc_stop_drag},
      {"getBytesLoaded", mc_bytes_loaded}, {"getBytesTotal", mc_bytes_total}, {"getURL", mc_get_url},
      {"loadMovie", mc_load_movie}, {"loadVariables", mc_load_variables},
      {"unloadMovie", mc_unload_movie}, {"beginFill", mc_begin_fill},
      {"beginGradientFill", mc_begin_gradient_fill}, {"endFill", mc_end_fill},
      {"lineStyle", mc_line_style}, {"moveTo", mc_move_to}, {"lineTo", mc_line_to},
      {"curveTo", mc_curve_to}, {"clear", mc_clear},
  };
  for (auto& f : methods) m.define_native(p, f.name, f.fn);
}

}  // namespace brelvin::avm1
