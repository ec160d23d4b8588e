// flash.geom: Point, Rectangle, Matrix and ColorTransform as plain classes
// with public fields and the methods movies use (Transform: geom_transform).
#include <cmath>

#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

// --- Point ---

Value point_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "x", Value::number(number_arg(m, a, n, 0)));
  m.set_public(self, "y", Value::number(number_arg(m, a, n, 1)));
  return Value();
}
Value point_length(Machine& m, Value self, const Value*, uint32_t) {
  // hypot gives 5 for (3, 4) and does not overflow in the squares when the coordinates are very
  // large.
  return Value::number(std::hypot(number_field(m, self, "x"), number_field(m, self, "y")));
}
// Returns a new point and leaves both operands as they were; subtract does the same.
Value point_add(Machine& m, Value self, const Value* a, uint32_t n) {
  Value other = arg(a, n, 0);
  return point_object(m, number_field(m, self, "x") + number_field(m, other, "x"), number_field(m, self, "y") + number_field(m, other, "y"));
}
Value point_subtract(Machine& m, Value self, const Value* a, uint32_t n) {
  Value other = arg(a, n, 0);
  return point_object(m, number_field(m, self, "x") - number_field(m, other, "x"), number_field(m, self, "y") - number_field(m, other, "y"));
}
// A static method, so both points come as arguments and the receiver is unused: (1, 1) and (4, 5)
// are 5 apart.
Value point_distance(Machine& m, Value, const Value* a, uint32_t n) {
  Value p = arg(a, n, 0), q = arg(a, n, 1);
  return Value::number(std::hypot(number_field(m, p, "x") - number_field(m, q, "x"), number_field(m, p, "y") - number_field(m, q, "y")));
}
Value point_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return Value::string(m.str(u"(x=" + m.to_string(m.get_public(self, "x"))->text() + u", y=" + m.to_string(m.get_public(self, "y"))->text() + u")"));
}

// --- Rectangle ---

Value rect_init(Machine& m, Value self, const Value* a, uint32_t n) {
  const char* fields[] = {"x", "y", "width", "height"};
  for (uint32_t i = 0; i < 4; ++i) m.set_public(self, fields[i], Value::number(number_arg(m, a, n, i)));
  return Value();
}
// The left and top edges belong to the rectangle, the right and bottom ones do not. With x=0, y=0,
// width=10, height=10 the point (0, 0) is inside and (10, 10) is outside. A rectangle without
// width or height contains no point.
Value rect_contains(Machine& m, Value self, const Value* a, uint32_t n) {
  double x = number_arg(m, a, n, 0), y = number_arg(m, a, n, 1);
  double rx = number_field(m, self, "x"), ry = number_field(m, self, "y");
  return Value::boolean(x >= rx && y >= ry && x < rx + number_field(m, self, "width") && y < ry + number_field(m, self, "height"));
}

// Passed as native_data by the getters in install_geom, so rect_edge knows which side is asked
// for.
enum Edge { kLeft, kRight, kTop, kBottom };

Value rect_edge(Machine& m, Value self, const Value*, uint32_t) {
  switch (static_cast<Edge>(m.current_native()->native_data)) {
    case kLeft: return Value::number(number_field(m, self, "x"));
    // Right and bottom are worked out on each read and not stored: x=5 with width=10 gives 15, and
    // moving x moves both edges.
    case kRight: return Value::number(number_field(m, self, "x") + number_field(m, self, "width"));
    case kTop: return Value::number(number_field(m, self, "y"));
    case kBottom: break;
  }
  return Value::number(number_field(m, self, "y") + number_field(m, self, "height"));
}
// The spans must overlap on both axes, and the comparisons are strict, so touching is not enough:
// a rectangle from x=0 to 10 and one starting at x=10 fail the test 10 < 10.
Value rect_intersects(Machine& m, Value self, const Value* a, uint32_t n) {
  Value o = arg(a, n, 0);
  auto f = [&](Value r, const char* k) { return number_field(m, r, k); };
  bool r = f(self, "x") < f(o, "x") + f(o, "width") && f(o, "x") < f(self, "x") + f(self, "width") &&
           f(self, "y") < f(o, "y") + f(o, "height") && f(o, "y") < f(self, "y") + f(self, "height");
  return Value::boolean(r);
}
Value rect_to_string(Machine& m, Value self, const Value*, uint32_t) {
  auto s = [&](const char* k) { return m.to_string(m.get_public(self, k))->text(); };
  return Value::string(m.str(u"(x=" + s("x") + u", y=" + s("y") + u", w=" + s("width") + u", h=" + s("height") + u")"));
}

// --- Matrix ---

Value matrix_init(Machine& m, Value self, const Value* a, uint32_t n) {
  const char* fields[] = {"a", "b", "c", "d", "tx", "ty"};
  // Used for arguments that are missing, so new Matrix() is the identity and new Matrix(2) changes
  // the horizontal scale alone.
  const double identity[] = {1, 0, 0, 1, 0, 0};
  for (uint32_t i = 0; i < 6; ++i) m.set_public(self, fields[i], Value::number(number_arg(m, a, n, i, identity[i])));
  return Value();
}

// Writes through the public properties, the same ones scripts use, since the matrix has no other
// storage.
void store_matrix(Machine& m, Value self, const Matrix& r) {
  m.set_public(self, "a", Value::number(r.a));
  m.set_public(self, "b", Value::number(r.b));
  m.set_public(self, "c", Value::number(r.c));
  m.set_public(self, "d", Value::number(r.d));
  m.set_public(self, "tx", Value::number(r.tx));
  m.set_public(self, "ty", Value::number(r.ty));
}

enum MatrixChange { kIdentity, kTranslate, kScale, kRotate, kInvert, kConcat, kCreateBox, kCreateGradientBox };

// The methods that replace the matrix's fields with a changed matrix.
Value matrix_change(Machine& m, Value self, const Value* a, uint32_t n) {
  // The fields are read into a plain matrix, changed there and written back at the end. r starts
  // as the current matrix, so a case that assigns nothing leaves the values as they are.
  Matrix x = matrix_of(m, self, Matrix{});
  Matrix r = x;
  auto change = static_cast<MatrixChange>(m.current_native()->native_data);
  switch (change) {
    case kIdentity: r = Matrix{}; break;
    // translate, scale, rotate and concat all put the new step on the left of the product and the
    // current matrix on the right. Matrix products depend on order, so swapping the operands would
    // give another result, for instance scaling a translation that is already there.
    case kTranslate: r = Matrix::translate(number_arg(m, a, n, 0), number_arg(m, a, n, 1)) * x; break;
    case kScale: r = Matrix::scale(number_arg(m, a, n, 0), number_arg(m, a, n, 1)) * x; break;
    case kRotate: {
      double t = number_arg(m, a, n, 0);
      // The angle is in radians. For a quarter turn a and d become 0, b becomes 1 and c becomes
      // -1, apart from rounding.
      r = Matrix{std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0} * x;
      break;
    }
    // When invert reports failure, r is still the current matrix, so one without an inverse stays
    // unchanged.
    case kInvert: { Matrix i; if (x.invert(i)) r = i; break; }
    case kConcat: r = matrix_of(m, arg(a, n, 0), Matrix{}) * x; break;
    case kCreateBox: case kCreateGradientBox: {
      // Both box methods ignore the current matrix and build a new one. A gradient box of 1638.4
      // by 819.2 at (0, 0) gets scales 1 and 0.5 and the centre (819.2, 409.6). The centre has to
      // be worked out while sx and sy still hold the width and height.
      double sx = number_arg(m, a, n, 0), sy = number_arg(m, a, n, 1), rot = number_arg(m, a, n, 2);
      double tx = number_arg(m, a, n, 3), ty = number_arg(m, a, n, 4);
      // A gradient box maps the gradient square (1638.4 pixels across,
      // centred) onto the box.
      if (change == kCreateGradientBox) { tx += sx / 2; ty += sy / 2; sx /= 1638.4; sy /= 1638.4; }
      // This is a rotation followed by the scale, so sx multiplies a and c and sy multiplies b and
      // d. Scaling first would pair sx with a and b instead, which differs once the box is rotated
      // and the two scales are unequal.
      r = Matrix{sx * std::cos(rot), sy * std::sin(rot), -sx * std::sin(rot), sy * std::cos(rot), tx, ty};
      break;
    }
  }
  store_matrix(m, self, r);
  return Value();
}

Value transform_point(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix x = matrix_of(m, self, Matrix{});
  Value p = arg(a, n, 0);
  // Point holds floats, so the coordinates are narrowed here and the result has float precision:
  // under the identity matrix 0.1 comes back as about 0.1000000015.
  Point r = x.apply(Point{static_cast<float>(number_field(m, p, "x")), static_cast<float>(number_field(m, p, "y"))});
  return point_object(m, r.x, r.y);
}

// "(a=1, b=0, …)": each of the fields named, in order, with its value.
Value fields_to_string(Machine& m, Value self, std::initializer_list<const char*> names) {
  std::u16string s = u"(";
  for (const char* name : names) {
    // The string starts with the bracket, so a length above 1 means a field has been written and a
    // comma is due.
    if (s.size() > 1) s += u", ";
    // The names are plain ASCII, so widening them one char at a time gives correct UTF-16.
    s += std::u16string(name, name + std::char_traits<char>::length(name)) + u"=" + m.to_string(m.get_public(self, name))->text();
  }
  return Value::string(m.str(s + u")"));
}
Value matrix_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return fields_to_string(m, self, {"a", "b", "c", "d", "tx", "ty"});
}
Value color_transform_to_string(Machine& m, Value self, const Value*, uint32_t) {
  return fields_to_string(m, self, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset",
                                    "greenOffset", "blueOffset", "alphaOffset"});
}

Value color_transform_init(Machine& m, Value self, const Value* a, uint32_t n) {
  const char* fields[] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                          "redOffset", "greenOffset", "blueOffset", "alphaOffset"};
  // The first four fields are multipliers and default to 1, the last four are offsets and default
  // to 0, so a ColorTransform made without arguments leaves colours unchanged.
  for (uint32_t i = 0; i < 8; ++i) m.set_public(self, fields[i], Value::number(number_arg(m, a, n, i, i < 4 ? 1 : 0)));
  return Value();
}

// Public fields as declared slots, so sealed subclasses (class M extends
// Matrix) can still set them.
void number_fields(Machine& m, Class* c, std::initializer_list<const char*> names, double initial) {
  // The slots hold the initial value until the constructor sets them.
  for (const char* name : names) m.instance_slot(c, name, Value::number(initial), kTypeNumber);
}

}  // namespace

void install_geom(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* point = m.define_class("flash.geom", "Point", object);
  point->native_init = point_init;
  number_fields(m, point, {"x", "y"}, 0);
  declare_members(m, point, {
      Member::getter("length", point_length),
      Member::method("add", point_add),
      Member::method("subtract", point_subtract),
      Member::method("toString", point_to_string),
      Member::static_method("distance", point_distance),
  });
  Class* rect = m.define_class("flash.geom", "Rectangle", object);
  rect->native_init = rect_init;
  number_fields(m, rect, {"x", "y", "width", "height"}, 0);
  declare_members(m, rect, {
      Member::method("contains", rect_contains),
      Member::method("intersects", rect_intersects),
      Member::method("toString", rect_to_string),
      Member::getter("left", rect_edge, kLeft),
      Member::getter("right", rect_edge, kRight),
      Member::getter("top", rect_edge, kTop),
      Member::getter("bottom", rect_edge, kBottom),
  });
  Class* matrix = m.define_class("flash.geom", "Matrix", object);
  matrix->native_init = matrix_init;
  // These starting values form the identity, the same as the defaults in matrix_init.
  number_fields(m, matrix, {"a", "d"}, 1);
  number_fields(m, matrix, {"b", "c", "tx", "ty"}, 0);
  // The eight changing methods share matrix_change and are told apart by the enum value, so a new
  // one needs both an entry here and a case there.
  declare_members(m, matrix, {
      Member::method("identity", matrix_change, kIdentity),
      Member::method("translate", matrix_change, kTranslate),
      Member::method("scale", matrix_change, kScale),
      Member::method("rotate", matrix_change, kRotate),
      Member::method("invert", matrix_change, kInvert),
      Member::method("concat", matrix_change, kConcat),
      Member::method("createBox", matrix_change, kCreateBox),
      Member::method("createGradientBox", matrix_change, kCreateGradientBox),
      Member::method("transformPoint", transform_point),
      Member::method("toString", matrix_to_string),
  });
  Class* color_transform = m.define_class("flash.geom", "ColorTransform", object);
  color_transform->native_init = color_transform_init;
  number_fields(m, color_transform, {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier"}, 1);
  number_fields(m, color_transform, {"redOffset", "greenOffset", "blueOffset", "alphaOffset"}, 0);
  declare_members(m, color_transform, {Member::method("toString", color_transform_to_string)});
}

}  // namespace brelvin::avm2
