// flash.display.Graphics: the drawing API over a Sprite's or Shape's vector
// drawing, and the enumeration classes of its arguments.
#include <algorithm>
#include <cmath>

#include "avm2/flash/class_support.h"
#include "display/graphics.h"
#include "display/leaf_objects.h"
#include "display/movie_clip.h"

namespace brelvin::avm2 {

using display::DisplayObject;
using display::MovieClip;

namespace {

// Turns script drawing calls into calls on the vector drawing of a display node. The script object
// holds no shapes: drawing_of finds the drawing anew through the owner on each call, and without
// one the drawing methods do nothing. get_graphics makes the object on first use and ties it to
// its owner. The pen is the state the methods share: moveTo, lineTo, curveTo, cubicCurveTo and
// drawPath leave it at their end point, and cubicCurveTo starts from it. Cubic curves reach the
// drawing as quadratic ones.
struct GraphicsObj : Object {
  Value owner;  // the display object drawn into
  double pen_x = 0, pen_y = 0;  // cubicCurveTo starts here
  void trace(Machine& m) override {
    Object::trace(m);
    // Without this mark the collector could free the display object while a script holds nothing
    // but its Graphics.
    m.mark(owner);
  }
};

Object* alloc_graphics(Machine& m, Class*) {
  GraphicsObj* g = m.alloc<GraphicsObj>();
  // graphics_object_of turns away objects with another tag, so without this line every drawing
  // call would be ignored.
  g->otype = OType::Native;
  return g;
}

GraphicsObj* graphics_object_of(Value self) {
  if (!self.is_object() || self.o->otype != OType::Native) return nullptr;
  // The Native tag alone does not prove the type, so the dynamic_cast decides and gives null for
  // other native objects.
  return dynamic_cast<GraphicsObj*>(self.o);
}

// The drawing a Graphics object draws into, or null when its owner has none.
display::Graphics* drawing_of(Value self) {
  GraphicsObj* g = graphics_object_of(self);
  DisplayObject* n = g ? node_of(g->owner) : nullptr;
  if (!n) return nullptr;
  // The kind test is what makes each static_cast valid; a further kind of node with a drawing
  // needs its own line here.
  if (n->kind() == display::ObjectKind::MovieClip) return &static_cast<MovieClip*>(n)->graphics();
  if (n->kind() == display::ObjectKind::Shape) return &static_cast<display::ShapeObject*>(n)->graphics();
  return nullptr;
}

// Has no null check of its own: call it only after drawing_of(self) gave a drawing, which proves
// that self is a GraphicsObj.
void set_pen(Value self, double x, double y) {
  GraphicsObj* g = graphics_object_of(self);
  g->pen_x = x;
  g->pen_y = y;
}

Value clear(Machine&, Value self, const Value*, uint32_t) {
  if (display::Graphics* g = drawing_of(self)) g->clear();
  return Value();
}
Value begin_fill(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::Graphics* g = drawing_of(self)) g->begin_fill(color_of(m.to_uint32(arg(a, n, 0)), number_arg(m, a, n, 1, 1)));
  return Value();
}
Value end_fill(Machine&, Value self, const Value*, uint32_t) {
  if (display::Graphics* g = drawing_of(self)) g->end_fill();
  return Value();
}
// moveTo and lineTo: the pen ends where the drawing went.
Value pen_to(Machine& m, Value self, const Value* a, uint32_t n, void (display::Graphics::*draw)(double, double)) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  double x = number_arg(m, a, n, 0), y = number_arg(m, a, n, 1);
  set_pen(self, x, y);
  (g->*draw)(x, y);
  return Value();
}
Value move_to(Machine& m, Value self, const Value* a, uint32_t n) { return pen_to(m, self, a, n, &display::Graphics::move_to); }
Value line_to(Machine& m, Value self, const Value* a, uint32_t n) { return pen_to(m, self, a, n, &display::Graphics::line_to); }
Value curve_to(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  double cx = number_arg(m, a, n, 0), cy = number_arg(m, a, n, 1), x = number_arg(m, a, n, 2), y = number_arg(m, a, n, 3);
  // The pen goes to the end point, not to the control point, so that a following cubicCurveTo
  // joins on.
  set_pen(self, x, y);
  g->curve_to(cx, cy, x, y);
  return Value();
}
Value draw_rect(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::Graphics* g = drawing_of(self))
    g->draw_rect(number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2), number_arg(m, a, n, 3));
  return Value();
}
Value draw_circle(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::Graphics* g = drawing_of(self))
    g->draw_circle(number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2));
  return Value();
}
Value draw_ellipse(Machine& m, Value self, const Value* a, uint32_t n) {
  if (display::Graphics* g = drawing_of(self))
    g->draw_ellipse(number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2), number_arg(m, a, n, 3));
  return Value();
}

// Text that is neither none nor square gives round caps and no error; join_of treats unknown joins
// the same way.
render::Cap cap_of(const std::u16string& s) {
  return s == u"none" ? render::Cap::None : s == u"square" ? render::Cap::Square : render::Cap::Round;
}
render::Join join_of(const std::u16string& s) {
  return s == u"bevel" ? render::Join::Bevel : s == u"miter" ? render::Join::Miter : render::Join::Round;
}

Value line_style(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  // A missing, undefined or NaN thickness asks for no line. It is passed on as -1 to keep it apart
  // from 0, a thickness scripts can ask for.
  if (n == 0 || a[0].is_undefined() || std::isnan(m.to_number(a[0]))) {
    g->line_style(-1, Rgba{});
    return Value();
  }
  // Testing n first keeps the read inside the argument array, and a null or undefined argument
  // gets the default as well. The scale text becomes two flags below: normal sets both, horizontal
  // the first, vertical the second, and other text such as none sets neither.
  std::u16string scale = n > 4 && !a[4].is_nullish() ? m.to_string(a[4])->text() : u"normal";
  g->line_style(number_arg(m, a, n, 0), color_of(m.to_uint32(arg(a, n, 1)), number_arg(m, a, n, 2, 1)), m.to_boolean(arg(a, n, 3)),
                scale == u"normal" || scale == u"horizontal", scale == u"normal" || scale == u"vertical",
                n > 5 && !a[5].is_nullish() ? cap_of(m.to_string(a[5])->text()) : render::Cap::Round,
                n > 6 && !a[6].is_nullish() ? join_of(m.to_string(a[6])->text()) : render::Join::Round, number_arg(m, a, n, 7, 3));
  return Value();
}

// Tells the shared gradient function whether to begin a fill or to stop after reading its
// arguments.
enum class GradientUse { Fill, Line };

Value gradient(Machine& m, Value self, const Value* a, uint32_t n, GradientUse use) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  std::u16string type = m.to_string(arg(a, n, 0))->text();
  auto colors = items_of(arg(a, n, 1)), alphas = items_of(arg(a, n, 2)), ratios = items_of(arg(a, n, 3));
  std::vector<render::GradientStop> stops;
  // The colours set the number of stops, up to 15. Shorter alpha and ratio lists are allowed: a
  // missing alpha counts as 1.
  for (size_t i = 0; i < colors.size() && i < 15; ++i) {
    render::GradientStop s;
    s.color = color_of(m.to_uint32(colors[i]), i < alphas.size() ? m.to_number(alphas[i]) : 1);
    // Missing ratios are spread evenly over 0 to 255: three colours give 0, 127 (127.5 cut off)
    // and 255. The max keeps a single colour from dividing by zero, and the clamp comes before the
    // cast because a byte cannot hold numbers outside that range.
    s.ratio = static_cast<uint8_t>(std::clamp(i < ratios.size() ? m.to_number(ratios[i]) : 255.0 * i / std::max<size_t>(1, colors.size() - 1), 0.0, 255.0));
    stops.push_back(s);
  }
  // Without a matrix the gradient fills a 100 by 100 box at the origin: 819.2 * 100 / 1638.4 is
  // 50, and the offset of 50 moves -50..50 to 0..100. The division by 20 below fits the larger
  // square (32768 / 1638.4) and leaves the offsets alone, since they are positions and not scales.
  Matrix mat = matrix_of(m, arg(a, n, 4), Matrix{100.0 / 1638.4, 0, 0, 100.0 / 1638.4, 50, 50});
  // Scripts' gradient boxes span -819.2..819.2 pixels; the drawing API's
  // gradient square is 32768 units across.
  mat.a /= 20;
  mat.b /= 20;
  mat.c /= 20;
  mat.d /= 20;
  std::u16string spread = n > 5 && !a[5].is_nullish() ? m.to_string(a[5])->text() : u"pad";
  std::u16string interp = n > 6 && !a[6].is_nullish() ? m.to_string(a[6])->text() : u"rgb";
  double focal = number_arg(m, a, n, 7, 0);
  // The focal point counts for radial gradients only, and 0 there means a plain radial one. Any
  // type text other than radial gives a linear gradient.
  auto kind = type == u"radial" ? (focal != 0 ? render::Paint::Kind::Focal : render::Paint::Kind::Radial) : render::Paint::Kind::Linear;
  if (use == GradientUse::Line) return Value();  // gradient strokes draw with the solid colour already set
  g->begin_gradient_fill(kind, std::move(stops), mat,
                         spread == u"reflect" ? render::Spread::Reflect : spread == u"repeat" ? render::Spread::Repeat : render::Spread::Pad,
                         interp == u"linearRGB" ? render::Interpolation::LinearRgb : render::Interpolation::Rgb, static_cast<float>(focal));
  return Value();
}
Value begin_gradient_fill(Machine& m, Value self, const Value* a, uint32_t n) { return gradient(m, self, a, n, GradientUse::Fill); }
Value line_gradient_style(Machine& m, Value self, const Value* a, uint32_t n) { return gradient(m, self, a, n, GradientUse::Line); }

Value begin_bitmap_fill(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  auto bmp = bitmap_of(arg(a, n, 0));
  if (!bmp) return m.throw_error(ErrorCode::NullParameter, {"bitmap"});
  // Repeat is on when the argument is left out, so n is tested by hand.
  g->begin_bitmap_fill(bmp, matrix_of(m, arg(a, n, 1), Matrix{}), n > 2 ? m.to_boolean(a[2]) : true, m.to_boolean(arg(a, n, 3)));
  return Value();
}

Value draw_round_rect(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  double x = number_arg(m, a, n, 0), y = number_arg(m, a, n, 1), w = number_arg(m, a, n, 2), h = number_arg(m, a, n, 3);
  // The arguments are the full width and height of the corner ellipse, so they are halved, then
  // held to half the side so that corners cannot overlap. A missing height takes the width: with w
  // 100, h 20 and an ellipse width of 40, rx is 20 and ry is min(20, 10) = 10.
  double rx = std::min(number_arg(m, a, n, 4) / 2, w / 2), ry = std::min(number_arg(m, a, n, 5, number_arg(m, a, n, 4)) / 2, h / 2);
  // With either radius at zero or below there is no corner to round.
  if (rx <= 0 || ry <= 0) { g->draw_rect(x, y, w, h); return Value(); }
  // The outline starts just right of the top left corner and runs along the top, right, bottom and
  // left sides back to that point. Each corner is one quadratic curve with the square corner as
  // its control point.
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
  const int parts = 4;
  double px = x0, py = y0;
  for (int i = 1; i <= parts; ++i) {
    // Each part covers a quarter of the curve: the first has t0 = 0, t1 = 0.25 and tm = 0.125.
    double t0 = double(i - 1) / parts, t1 = double(i) / parts, tm = (t0 + t1) / 2;
    // Evaluates the cubic Bézier polynomial for one coordinate, so it is called separately for x
    // and y.
    auto at = [&](double t, double p0, double p1, double p2, double p3) {
      double u = 1 - t;
      return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    double ex = at(t1, x0, c1x, c2x, x), ey = at(t1, y0, c1y, c2y, y);
    // The quadratic must meet the cubic here too, halfway through the part. In one coordinate,
    // start 0, middle 6 and end 10 give the control 2 * 6 - 5 = 7, and 0.5 * 7 + 0.25 * 10 is 6
    // again.
    double mx = at(tm, x0, c1x, c2x, x), my = at(tm, y0, c1y, c2y, y);
    // Control point of the quadratic through (px,py), (mx,my) at t=0.5 and (ex,ey).
    g->curve_to(2 * mx - (px + ex) / 2, 2 * my - (py + ey) / 2, ex, ey);
    // The next part starts where this one ended, so no gap opens. At t = 1 the polynomial is the
    // last point itself.
    px = ex;
    py = ey;
  }
}

Value cubic_curve_to(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  GraphicsObj* go = graphics_object_of(self);
  // No moveTo is issued first, so the pen has to agree with where the drawing stands; that is why
  // the other path methods record their end points.
  cubic(g, go->pen_x, go->pen_y, number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2), number_arg(m, a, n, 3),
        number_arg(m, a, n, 4), number_arg(m, a, n, 5));
  set_pen(self, number_arg(m, a, n, 4), number_arg(m, a, n, 5));
  return Value();
}

// The commands of GraphicsPathCommand.
enum PathCommand { kNoOp, kMoveTo, kLineTo, kCurveTo, kWideMoveTo, kWideLineTo, kCubicCurveTo };

Value draw_path(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  auto commands = items_of(arg(a, n, 0)), data = items_of(arg(a, n, 1));
  size_t k = 0;
  double px = 0, py = 0;
  // One cursor runs through the data for all commands, each taking as many numbers as it needs;
  // past the end it reads 0. Commands 1, 3 with data 10 20 30 40 50 60 move to (10, 20), then
  // curve by (30, 40) to (50, 60).
  auto next = [&]() { return k < data.size() ? m.to_number(data[k++]) : 0.0; };
  for (const Value& c : commands) {
    switch (m.to_int32(c)) {
      case kMoveTo: px = next(); py = next(); g->move_to(px, py); break;
      case kLineTo: px = next(); py = next(); g->line_to(px, py); break;
      // The numbers go into variables first because C++ does not fix the order in which function
      // arguments are evaluated, and calls of next() there could swap coordinates.
      case kCurveTo: { double cx = next(), cy = next(); px = next(); py = next(); g->curve_to(cx, cy, px, py); break; }
      // The wide forms take four numbers like a curve and drop the first two, which keeps the
      // cursor in step with the data.
      case kWideMoveTo: { next(); next(); px = next(); py = next(); g->move_to(px, py); break; }
      case kWideLineTo: { next(); next(); px = next(); py = next(); g->line_to(px, py); break; }
      case kCubicCurveTo: {
        double c1x = next(), c1y = next(), c2x = next(), c2y = next(), x = next(), y = next();
        cubic(g, px, py, c1x, c1y, c2x, c2y, x, y);
        px = x;
        py = y;
        break;
      }
      // A no-op or an unknown command takes no data, so the commands after it still find their own
      // numbers.
      default: break;
    }
  }
  // Records the end of the path for a later cubicCurveTo.
  set_pen(self, px, py);
  return Value();
}

// Triangles drawn as outlines closed back to their first corner.
Value draw_triangles(Machine& m, Value self, const Value* a, uint32_t n) {
  display::Graphics* g = drawing_of(self);
  if (!g) return Value();
  auto v = items_of(arg(a, n, 0)), idx = items_of(arg(a, n, 1));
  // Vertex i lies at 2i and 2i + 1 in the flat list; a coordinate past the end reads as 0.
  auto corner = [&](size_t i, double& x, double& y) {
    x = 2 * i < v.size() ? m.to_number(v[2 * i]) : 0;
    y = 2 * i + 1 < v.size() ? m.to_number(v[2 * i + 1]) : 0;
  };
  // Without indices the vertices are taken in order, three to a triangle.
  size_t count = idx.empty() ? v.size() / 2 : idx.size();
  // Leftover corners that do not make a full triangle are ignored: a count of 7 draws those
  // starting at 0 and 3.
  for (size_t t = 0; t + 2 < count; t += 3) {
    double x, y;
    for (size_t k = 0; k < 3; ++k) {
      size_t i = idx.empty() ? t + k : m.to_uint32(idx[t + k]);
      corner(i, x, y);
      if (k == 0) g->move_to(x, y); else g->line_to(x, y);
    }
    // x and y hold the third corner by now, so the first one is looked up again to close the
    // outline.
    corner(idx.empty() ? t : m.to_uint32(idx[t]), x, y);
    g->line_to(x, y);
  }
  return Value();
}

}  // namespace

Value get_graphics(Machine& m, Value self, const Value*, uint32_t) {
  DisplayObj* d = display_object_of(self);
  if (!d) return Value::null();
  // Kept on the display object so that repeated reads give a script the same Graphics, along with
  // its pen.
  if (!d->graphics) {
    // The cast relies on install_graphics having registered alloc_graphics as the allocator of
    // this class.
    GraphicsObj* g = static_cast<GraphicsObj*>(m.instantiate(m.find_class("flash.display.Graphics")));
    g->owner = self;
    d->graphics = g;
  }
  return Value::object(d->graphics);
}

void install_graphics(Machine& m) {
  Class* graphics = m.define_class("flash.display", "Graphics", m.builtin(Builtin::Object), alloc_graphics);
  declare_members(m, graphics, {
      Member::method("clear", clear),
      Member::method("beginFill", begin_fill),
      Member::method("endFill", end_fill),
      Member::method("moveTo", move_to),
      Member::method("lineTo", line_to),
      Member::method("curveTo", curve_to),
      Member::method("drawRect", draw_rect),
      Member::method("drawCircle", draw_circle),
      Member::method("drawEllipse", draw_ellipse),
      Member::method("lineStyle", line_style),
      Member::method("beginGradientFill", begin_gradient_fill),
      Member::method("lineGradientStyle", line_gradient_style),
      Member::method("beginBitmapFill", begin_bitmap_fill),
      Member::method("drawRoundRect", draw_round_rect),
      Member::method("cubicCurveTo", cubic_curve_to),
      Member::method("drawPath", draw_path),
      Member::method("drawTriangles", draw_triangles),
  });
  // The lower-case values are what scripts pass back as arguments. Those for gradients, scale,
  // caps and joints must match the texts compared above, since unknown text silently falls to a
  // default.
  enumeration_classes(m, "flash.display", {
      {"GradientType", "LINEAR=linear,RADIAL=radial"},
      {"SpreadMethod", "PAD=pad,REFLECT=reflect,REPEAT=repeat"},
      {"InterpolationMethod", "RGB=rgb,LINEAR_RGB=linearRGB"},
      {"LineScaleMode", "NORMAL=normal,NONE=none,HORIZONTAL=horizontal,VERTICAL=vertical"},
      {"CapsStyle", "NONE=none,ROUND=round,SQUARE=square"},
      {"JointStyle", "BEVEL=bevel,MITER=miter,ROUND=round"},
      {"BlendMode", "NORMAL=normal,ADD=add,MULTIPLY=multiply,SCREEN=screen,LAYER=layer,ERASE=erase,ALPHA=alpha"},
      {"PixelSnapping", "NEVER=never,ALWAYS=always,AUTO=auto"},
  });
  Class* commands = m.define_class("flash.display", "GraphicsPathCommand", m.builtin(Builtin::Object));
  // Built from the enum that draw_path switches on, so the script constants and the native cases
  // cannot drift apart.
  const std::pair<const char*, PathCommand> command_names[] = {
      {"NO_OP", kNoOp}, {"MOVE_TO", kMoveTo}, {"LINE_TO", kLineTo}, {"CURVE_TO", kCurveTo},
      {"WIDE_MOVE_TO", kWideMoveTo}, {"WIDE_LINE_TO", kWideLineTo}, {"CUBIC_CURVE_TO", kCubicCurveTo}};
  for (auto [name, command] : command_names) m.static_const(commands, name, Value::integer(command));
}

}  // namespace brelvin::avm2
