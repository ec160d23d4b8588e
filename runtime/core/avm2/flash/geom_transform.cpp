// flash.geom.Transform: a display object's matrix and colour transform as
// scripts read and replace them (`sprite.transform.colorTransform = …`),
// with the concatenated forms and the pixel bounds on the stage. Each read
// gives copies; writing one back is what changes the object.
#include <algorithm>
#include <cmath>

#include "avm2/flash/class_support.h"
#include "display/movie_clip.h"

namespace brelvin::avm2 {

namespace {

// The key starts with the byte 0x01, so a script property plainly named "target" is a different
// key and cannot overwrite the link to the display object.
Str* target_key(Machine& m) { return m.intern("\x01" "target"); }

// Gives null when self is not an object or has no entry under the hidden key, as for a Transform
// that transform_object did not make. Callers test for null before they touch the node.
display::DisplayObject* target_of(Machine& m, Value self) {
  if (!self.is_object()) return nullptr;
  Value* v = self.o->dyn.find(target_key(m));
  return v ? node_of(*v) : nullptr;
}

// Translation is held in twips, twenty to the pixel, while scripts see pixels: a tx of 100 is
// handed out as 5. The other four terms have no unit and pass unchanged. part_set does the reverse
// scaling.
Value matrix_object(Machine& m, const Matrix& x) {
  Value args[6] = {Value::number(x.a), Value::number(x.b), Value::number(x.c),
                   Value::number(x.d), Value::number(x.tx / 20), Value::number(x.ty / 20)};
  return m.construct(Value::object(m.find_class("flash.geom.Matrix")), args, 6);
}

// Multipliers are fixed point with 256 as one, so 128 reads as 0.5; offsets go out as they are.
// The constructor takes its arguments by position: four multipliers, then four offsets, each in
// red, green, blue, alpha order.
Value color_transform_object(Machine& m, const ColorTransform& c) {
  Value args[8] = {Value::number(c.mr / 256.0), Value::number(c.mg / 256.0), Value::number(c.mb / 256.0),
                   Value::number(c.ma / 256.0), Value::number(c.ar),         Value::number(c.ag),
                   Value::number(c.ab),         Value::number(c.aa)};
  return m.construct(Value::object(m.find_class("flash.geom.ColorTransform")), args, 8);
}

// NaN has to be caught first, because clamp lets it through and converting it to an integer is
// undefined. Everything else is rounded and held to the 16-bit range, infinities included: a
// multiplier of 200 becomes 51200 and is stored as 32767.
int16_t saturated(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// Inverse of color_transform_object: 0.5 becomes 128 again. Multipliers from about 128 upwards
// saturate, so they read back as roughly 127.996.
ColorTransform color_transform_from(Machine& m, Value v) {
  ColorTransform c;
  c.mr = saturated(number_field(m, v, "redMultiplier") * 256);
  c.mg = saturated(number_field(m, v, "greenMultiplier") * 256);
  c.mb = saturated(number_field(m, v, "blueMultiplier") * 256);
  c.ma = saturated(number_field(m, v, "alphaMultiplier") * 256);
  c.ar = saturated(number_field(m, v, "redOffset"));
  c.ag = saturated(number_field(m, v, "greenOffset"));
  c.ab = saturated(number_field(m, v, "blueOffset"));
  c.aa = saturated(number_field(m, v, "alphaOffset"));
  return c;
}

// Stored as each member's native_data, which lets one getter and one setter serve all of them.
// part_set treats whatever is not kMatrix as the colour transform, so a new writable part needs
// its own branch there.
enum Part { kMatrix, kColorTransform, kConcatenatedMatrix, kConcatenatedColorTransform, kPixelBounds };

Value part_get(Machine& m, Value self, const Value*, uint32_t) {
  display::DisplayObject* node = target_of(m, self);
  if (!node) return Value::null();
  switch (static_cast<Part>(m.current_native()->native_data)) {
    case kMatrix: return matrix_object(m, node->matrix());
    case kColorTransform: return color_transform_object(m, node->color_transform());
    case kConcatenatedMatrix: return matrix_object(m, node->global_matrix());
    // Walks up to the topmost ancestor, putting each parent on the left of the product so far. For
    // a node N inside A inside B the result is B * (A * N); the order matters because offsets are
    // scaled by the multipliers applied after them.
    case kConcatenatedColorTransform: {
      ColorTransform c = node->color_transform();
      for (display::DisplayObject* p = node->parent(); p; p = p->parent()) c = p->color_transform() * c;
      return color_transform_object(m, c);
    }
    case kPixelBounds: {
      swf::Rect b = node->bounds();
      // An empty or inverted box gives a zero rectangle at the origin, whatever the object's
      // position on the stage.
      if (b.x_max <= b.x_min || b.y_max <= b.y_min) return rect_object(m, 0, 0, 0, 0);
      Matrix to = node->global_matrix();
      // The infinities make the first corner set all four limits. All four corners are
      // transformed, not just two, because under rotation or skew any of them can become the
      // extreme one.
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (int32_t x : {b.x_min, b.x_max})
        for (int32_t y : {b.y_min, b.y_max}) {
          Point p = to.apply(Point{static_cast<float>(x), static_cast<float>(y)});
          x0 = std::min(x0, double(p.x)), y0 = std::min(y0, double(p.y));
          x1 = std::max(x1, double(p.x)), y1 = std::max(y1, double(p.y));
        }
      // Whole pixels covering the drawn area.
      double left = std::floor(x0 / 20), top = std::floor(y0 / 20);
      // The size comes from the rounded edges rather than from rounding the raw size. Edges at 30
      // and 70 twips are 1.5 and 3.5 pixels, giving left 1, right 4 and width 3; the raw width of
      // 2 would not cover them.
      return rect_object(m, left, top, std::ceil(x1 / 20) - left, std::ceil(y1 / 20) - top);
    }
  }
  return Value();
}

Value part_set(Machine& m, Value self, const Value* a, uint32_t n) {
  display::DisplayObject* node = target_of(m, self);
  Value v = arg(a, n, 0);
  auto part = static_cast<Part>(m.current_native()->native_data);
  // The argument is checked before the node, so assigning null throws even on a Transform with no
  // target, while a valid value there is quietly ignored.
  if (!v.is_object()) return m.throw_error(ErrorCode::NullParameter, {part == kMatrix ? "value" : "colorTransform"});
  if (!node) return Value();
  node->lock_transform();
  if (part == kMatrix) {
    Matrix x = matrix_of(m, v, node->matrix());
    // A single NaN or infinite term drops the whole assignment without an error, and the node
    // keeps the matrix it had.
    if (!std::isfinite(x.a) || !std::isfinite(x.b) || !std::isfinite(x.c) || !std::isfinite(x.d) ||
        !std::isfinite(x.tx) || !std::isfinite(x.ty))
      return Value();
    // Back from pixels to twips: 5 becomes 100.
    x.tx *= 20;
    x.ty *= 20;
    node->set_matrix(x);
  } else {
    node->set_color_transform(color_transform_from(m, v));
  }
  return Value();
}

// ColorTransform.color: the offsets as one RGB value; setting it tints
// fully (multipliers 0).
Value color_get(Machine& m, Value self, const Value*, uint32_t) {
  // The clamp keeps a channel within eight bits, so an offset of 300 counts as 255 and one of -20
  // as 0, and neither spills into its neighbour when the channels are packed. Fractions are cut
  // off.
  auto channel = [&](const char* k) { return static_cast<uint32_t>(std::clamp(number_field(m, self, k), 0.0, 255.0)); };
  return Value::uinteger(channel("redOffset") << 16 | channel("greenOffset") << 8 | channel("blueOffset"));
}

// Alpha's multiplier and offset are left alone, and bits above the low 24 are ignored. 0x336699
// gives offsets 51, 102 and 153.
Value color_set(Machine& m, Value self, const Value* a, uint32_t n) {
  uint32_t rgb = m.to_uint32(arg(a, n, 0));
  for (const char* k : {"redMultiplier", "greenMultiplier", "blueMultiplier"}) m.set_public(self, k, Value::number(0));
  m.set_public(self, "redOffset", Value::number(rgb >> 16 & 0xff));
  m.set_public(self, "greenOffset", Value::number(rgb >> 8 & 0xff));
  m.set_public(self, "blueOffset", Value::number(rgb & 0xff));
  return Value();
}

// ColorTransform.concat(second): `second` applied first, then this.
Value color_concat(Machine& m, Value self, const Value* a, uint32_t n) {
  Value other = arg(a, n, 0);
  if (!other.is_object()) return m.throw_error(ErrorCode::NullParameter, {"second"});
  auto f = [&](Value v, const char* k) { return number_field(m, v, k); };
  const char* channels[4][2] = {{"redMultiplier", "redOffset"}, {"greenMultiplier", "greenOffset"},
                                {"blueMultiplier", "blueOffset"}, {"alphaMultiplier", "alphaOffset"}};
  for (auto& c : channels) {
    // Read before the writes below, since this multiplier scales both the offset and the
    // multiplier of `second`. With 0.5 and 10 here and 0.5 and 100 in `second`, the offset becomes
    // 100 * 0.5 + 10 = 60 and the multiplier 0.25.
    double mine = f(self, c[0]);
    m.set_public(self, c[1], Value::number(f(other, c[1]) * mine + f(self, c[1])));
    m.set_public(self, c[0], Value::number(f(other, c[0]) * mine));
  }
  return Value();
}

}  // namespace

// The object holds only a link to the display object, no matrix or colours, so its getters report
// the node's state at the time of reading.
Value transform_object(Machine& m, Value display_object) {
  Object* o = m.instantiate(m.find_class("flash.geom.Transform"));
  o->dyn.set(target_key(m), display_object);
  // Relies on the set just above having appended the entry last, so nothing may be added between
  // the two lines. It keeps the hidden key out of for-in loops.
  o->dyn.entries.back().enumerable = false;
  return Value::object(o);
}

Value assign_transform(Machine& m, Value display_object, Value transform) {
  display::DisplayObject* node = node_of(display_object);
  if (!transform.is_object()) return m.throw_error(ErrorCode::NullParameter, {"transform"});
  display::DisplayObject* from = target_of(m, transform);
  // Assigning an object's own transform back to it ends here, before lock_transform is reached.
  if (!node || !from || from == node) return Value();
  node->lock_transform();
  // Both sides are display nodes, so the matrix goes across in twips without scaling.
  node->set_matrix(from->matrix());
  node->set_color_transform(from->color_transform());
  return Value();
}

void install_transform(Machine& m) {
  Class* transform = m.define_class("flash.geom", "Transform", m.builtin(Builtin::Object));
  declare_members(m, transform, {
      Member::property("matrix", part_get, part_set, kMatrix),
      Member::property("colorTransform", part_get, part_set, kColorTransform),
      Member::getter("concatenatedMatrix", part_get, kConcatenatedMatrix),
      Member::getter("concatenatedColorTransform", part_get, kConcatenatedColorTransform),
      Member::getter("pixelBounds", part_get, kPixelBounds),
  });
  // Looked up rather than defined, so ColorTransform must already be registered when this runs.
  Class* color_transform = m.find_class("flash.geom.ColorTransform");
  declare_members(m, color_transform, {
      Member::property("color", color_get, color_set),
      Member::method("concat", color_concat),
  });
}

}  // namespace brelvin::avm2
