// flash.geom's 3D classes: Vector3D (public x, y, z, w), Matrix3D, a 4×4
// matrix acting on column vectors and read as rawData in column order
// (rawData[12..14] is the translation), and PerspectiveProjection.
#include <array>
#include <cmath>

#include "avm2/flash/class_support.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// --- Vector3D ---

struct Vec {
  // A working copy of a Vector3D's fields. Changes to it reach the script object through store_vec
  // alone.
  double x = 0, y = 0, z = 0, w = 0;
};

// Anything that is not an object reads as zeros. Methods that have to refuse null use vec_arg
// instead.
Vec vec_of(Machine& m, Value v) {
  if (!v.is_object()) return {};
  return {number_field(m, v, "x"), number_field(m, v, "y"), number_field(m, v, "z"), number_field(m, v, "w")};
}

void store_vec(Machine& m, Value self, const Vec& v) {
  m.set_public(self, "x", Value::number(v.x));
  m.set_public(self, "y", Value::number(v.y));
  m.set_public(self, "z", Value::number(v.z));
  m.set_public(self, "w", Value::number(v.w));
}

// Goes through the class's constructor, so vector3d_init fills the fields. The class must already
// be defined, which is why install_geom_3d makes the axis constants after it.
Value vector3d_object(Machine& m, const Vec& v) {
  Value args[4] = {Value::number(v.x), Value::number(v.y), Value::number(v.z), Value::number(v.w)};
  return m.construct(Value::object(m.find_class("flash.geom.Vector3D")), args, 4);
}

// The argument a method works with; a null one throws #1009 as a script
// reading its fields would.
bool vec_arg(Machine& m, const Value* a, uint32_t n, uint32_t i, Vec& out) {
  // On false an exception is already pending and out is untouched, so the caller has to return at
  // once.
  Value v = arg(a, n, i);
  if (!v.is_object()) {
    m.throw_error(ErrorCode::NullReference);
    return false;
  }
  out = vec_of(m, v);
  return true;
}

// w takes no part in lengths, dot products or distances.
double length_of(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Value vector3d_init(Machine& m, Value self, const Value* a, uint32_t n) {
  store_vec(m, self, {number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2), number_arg(m, a, n, 3)});
  return Value();
}

// The getters length and lengthSquared share vector3d_measure and differ in this value.
enum VecMeasure { kLength, kLengthSquared };

Value vector3d_measure(Machine& m, Value self, const Value*, uint32_t) {
  Vec v = vec_of(m, self);
  double squared = dot(v, v);
  return Value::number(m.current_native()->native_data == kLength ? std::sqrt(squared) : squared);
}

enum VecWithOther { kAdd, kSubtract, kCross, kDot, kIncrement, kDecrement };

// The methods taking another vector: new vectors for add, subtract and
// crossProduct, the number for dotProduct, and in-place changes.
Value vector3d_with(Machine& m, Value self, const Value* a, uint32_t n) {
  // o is filled by vec_arg; when that fails, no case below runs and the receiver keeps its fields.
  Vec v = vec_of(m, self), o;
  if (!vec_arg(m, a, n, 0, o)) return Value();
  switch (static_cast<VecWithOther>(m.current_native()->native_data)) {
    // The sum and the difference get w = 0 whatever the operands hold, while the cross product
    // below gets w = 1.
    case kAdd: return vector3d_object(m, {v.x + o.x, v.y + o.y, v.z + o.z, 0});
    case kSubtract: return vector3d_object(m, {v.x - o.x, v.y - o.y, v.z - o.z, 0});
    // The order of the operands sets the sign: the x axis crossed with the y axis gives (0, 0, 1),
    // and the reverse gives (0, 0, -1).
    case kCross: return vector3d_object(m, {v.y * o.z - v.z * o.y, v.z * o.x - v.x * o.z, v.x * o.y - v.y * o.x, 1});
    case kDot: return Value::number(dot(v, o));
    // The in-place forms keep the receiver's own w and ignore the other vector's.
    case kIncrement: store_vec(m, self, {v.x + o.x, v.y + o.y, v.z + o.z, v.w}); break;
    case kDecrement: store_vec(m, self, {v.x - o.x, v.y - o.y, v.z - o.z, v.w}); break;
  }
  return Value();
}

enum VecChange { kNormalize, kScaleBy, kNegate, kProject };

Value vector3d_change(Machine& m, Value self, const Value* a, uint32_t n) {
  Vec v = vec_of(m, self);
  switch (static_cast<VecChange>(m.current_native()->native_data)) {
    case kNormalize: {
      double length = length_of(v);
      // A zero vector has no direction, so it stays as it is and 0 is returned; dividing would
      // fill it with NaN. (3, 4, 0) becomes (0.6, 0.8, 0) and returns 5.
      if (length != 0) store_vec(m, self, {v.x / length, v.y / length, v.z / length, v.w});
      return Value::number(length);  // the length it had
    }
    case kScaleBy: {
      double s = number_arg(m, a, n, 0);
      store_vec(m, self, {v.x * s, v.y * s, v.z * s, v.w});
      break;
    }
    case kNegate: store_vec(m, self, {-v.x, -v.y, -v.z, v.w}); break;
    // Divides by w and keeps w itself: (4, 6, 2) with w = 2 becomes (2, 3, 1). With w = 0 the
    // floating-point division gives infinities or NaN and raises no error.
    case kProject: store_vec(m, self, {v.x / v.w, v.y / v.w, v.z / v.w, v.w}); break;
  }
  return Value();
}

Value vector3d_equals(Machine& m, Value self, const Value* a, uint32_t n) {
  Vec v = vec_of(m, self), o;
  if (!vec_arg(m, a, n, 0, o)) return Value();
  // Without this argument w is ignored, so vectors differing in w alone count as equal.
  bool all_four = m.to_boolean(arg(a, n, 1));
  return Value::boolean(v.x == o.x && v.y == o.y && v.z == o.z && (!all_four || v.w == o.w));
}

Value vector3d_near_equals(Machine& m, Value self, const Value* a, uint32_t n) {
  Vec v = vec_of(m, self), o;
  if (!vec_arg(m, a, n, 0, o)) return Value();
  double tolerance = number_arg(m, a, n, 1);
  bool all_four = m.to_boolean(arg(a, n, 2));
  // The comparison is strict, so with a tolerance of 0 even identical vectors are not near each
  // other.
  auto near = [&](double p, double q) { return std::fabs(p - q) < tolerance; };
  return Value::boolean(near(v.x, o.x) && near(v.y, o.y) && near(v.z, o.z) && (!all_four || near(v.w, o.w)));
}

Value vector3d_clone(Machine& m, Value self, const Value*, uint32_t) { return vector3d_object(m, vec_of(m, self)); }

Value vector3d_angle_between(Machine& m, Value, const Value* a, uint32_t n) {
  Vec p, q;
  if (!vec_arg(m, a, n, 0, p) || !vec_arg(m, a, n, 1, q)) return Value();
  // The angle is in radians. Rounding can push the cosine of parallel vectors just past 1, where
  // acos gives NaN, hence the clamp. A zero vector makes the cosine NaN; fmin then picks 1.0, and
  // the angle comes out as 0.
  double cosine = dot(p, q) / (length_of(p) * length_of(q));
  return Value::number(std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))));
}

Value vector3d_distance(Machine& m, Value, const Value* a, uint32_t n) {
  Vec p, q;
  if (!vec_arg(m, a, n, 0, p) || !vec_arg(m, a, n, 1, q)) return Value();
  // The fourth component is set to 0 as a filler, since length_of does not read it.
  return Value::number(length_of({p.x - q.x, p.y - q.y, p.z - q.z, 0}));
}

// "Vector3D(1, 2, 3)": w is not shown.
Value vector3d_to_string(Machine& m, Value self, const Value*, uint32_t) {
  auto s = [&](const char* k) { return m.to_string(m.get_public(self, k))->text(); };
  return Value::string(m.str(u"Vector3D(" + s("x") + u", " + s("y") + u", " + s("z") + u")"));
}

// --- Matrix3D ---

// raw[column * 4 + row]: the element in that row and column.
using Raw = std::array<double, 16>;

// Symmetric, so it reads the same in row and column order.
constexpr Raw kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The elements live in the native object and not in script slots, so scripts reach them through
// rawData, position and the methods.
struct Matrix3DObj : Object {
  Raw raw = kIdentity;
};

Object* alloc_matrix3d(Machine& m, Class*) {
  Matrix3DObj* o = m.alloc<Matrix3DObj>();
  // matrix3d_of checks this tag before it looks at the type, so an object without it would not be
  // recognised as a Matrix3D.
  o->otype = OType::Native;
  return o;
}

// Gives null for a primitive, a script object or another native class, so callers need one check
// to cover them all.
Matrix3DObj* matrix3d_of(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<Matrix3DObj*>(v.o) : nullptr;
}

// p × q: q applied first, then p.
Raw multiply(const Raw& p, const Raw& q) {
  // Collected in a separate array, so the result may be assigned back to either operand. Order
  // matters: translation(10, 0, 0) × scaling(2, 2, 2) takes x = 1 to 12, and the reverse order
  // takes it to 22.
  Raw r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      // Row row of p times column col of q, with both indexed by column first.
      for (int k = 0; k < 4; ++k) sum += p[k * 4 + row] * q[col * 4 + k];
      r[col * 4 + row] = sum;
    }
  return r;
}

Raw translation(double x, double y, double z) {
  Raw r = kIdentity;
  // Elements 12 to 14 are the first three rows of the last column, which is added to a point when
  // w is 1.
  r[12] = x;
  r[13] = y;
  r[14] = z;
  return r;
}

Raw scaling(double x, double y, double z) {
  Raw r = kIdentity;
  r[0] = x;
  r[5] = y;
  r[10] = z;
  return r;
}

// A rotation by `degrees` about the axis through the origin, turning x
// towards y about the z axis (clockwise on the screen, as Matrix.rotate).
Raw rotation(double degrees, Vec axis) {
  double length = length_of(axis);
  // A zero axis gives no direction to turn about, and dividing by its length would spread NaN
  // through the matrix.
  if (length == 0) return kIdentity;
  double x = axis.x / length, y = axis.y / length, z = axis.z / length;
  // The usual axis-angle formula for a unit axis, written out column by column. For 90 degrees
  // about z, s = 1 and c = 0, so the first column is (0, 1, 0) apart from rounding: x turns into
  // y.
  double t = degrees * kPi / 180, c = std::cos(t), s = std::sin(t), k = 1 - c;
  return {x * x * k + c,     y * x * k + z * s, z * x * k - y * s, 0,
          x * y * k - z * s, y * y * k + c,     z * y * k + x * s, 0,
          x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
          0,                 0,                 0,                 1};
}

// The 3×3 minor without row r and column c, for the cofactors.
double minor(const Raw& a, int r, int c) {
  // The loops run in storage order, so the nine elements that are kept land in e as a 3×3 matrix,
  // again in column order.
  double e[9];
  int i = 0;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      if (row != r && col != c) e[i++] = a[col * 4 + row];
  // e holds the minor in column order: e[col * 3 + row].
  return e[0] * (e[4] * e[8] - e[7] * e[5]) - e[3] * (e[1] * e[8] - e[7] * e[2]) + e[6] * (e[1] * e[5] - e[4] * e[2]);
}

// The signs alternate like a chessboard, with plus at row 0, column 0.
double cofactor(const Raw& a, int r, int c) { return ((r + c) % 2 ? -1 : 1) * minor(a, r, c); }

double determinant(const Raw& a) {
  double d = 0;
  // Expands along row 0, whose elements lie at indexes 0, 4, 8 and 12.
  for (int col = 0; col < 4; ++col) d += a[col * 4] * cofactor(a, 0, col);
  return d;
}

Value matrix3d_init(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o) return Value();
  std::vector<Value> items = items_of(arg(a, n, 0));
  // Unlike the rawData setter, the constructor accepts a shorter list: the numbers given replace
  // the leading elements and the others keep their identity values. Items past the sixteenth are
  // ignored.
  for (size_t i = 0; i < items.size() && i < 16; ++i) o->raw[i] = m.to_number(items[i]);
  return Value();
}

// The class Vector.<Number>, the type scripts get from rawData.
Class* number_vector(Machine& m) { return m.apply_type(m.builtin(Builtin::Vector), m.builtin(Builtin::Number)); }

Value matrix3d_get_raw(Machine& m, Value self, const Value*, uint32_t) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o) return Value::null();
  // A new vector on each read, so a script that edits it has to assign it back to change the
  // matrix.
  Value out = m.construct(Value::object(number_vector(m)), nullptr, 0);
  if (!out.is_object()) return out;
  for (double d : o->raw) static_cast<Array*>(out.o)->items.push_back(Value::number(d));
  return out;
}

// rawData takes 16 numbers; fewer are refused.
Value matrix3d_set_raw(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o) return Value();
  std::vector<Value> items = items_of(arg(a, n, 0));
  // Checked before the first element is written, so a refused list leaves the matrix as it was.
  // Items past the sixteenth are ignored.
  if (items.size() < 16) return m.throw_error(ErrorCode::ParameterNotAccepted, {"rawData"});
  for (size_t i = 0; i < 16; ++i) o->raw[i] = m.to_number(items[i]);
  return Value();
}

Value matrix3d_object(Machine& m, const Raw& raw) {
  Value out = m.construct(Value::object(m.find_class("flash.geom.Matrix3D")), nullptr, 0);
  // The constructor leaves the identity in place; the elements are then replaced directly, without
  // passing through a script array.
  if (Matrix3DObj* o = matrix3d_of(out)) o->raw = raw;
  return out;
}

// The matrix another Matrix3D argument holds; a null one throws #1009.
bool matrix_arg(Machine& m, const Value* a, uint32_t n, uint32_t i, Raw& out) {
  // An object that is not a Matrix3D is refused in the same way as null, and the caller has to
  // return at once.
  Matrix3DObj* o = matrix3d_of(arg(a, n, i));
  if (!o) {
    m.throw_error(ErrorCode::NullReference);
    return false;
  }
  out = o->raw;
  return true;
}

// A rotation about an axis through the pivot point (the origin when null).
bool rotation_arg(Machine& m, const Value* a, uint32_t n, Raw& out) {
  // The arguments are the degrees, the axis and an optional pivot. A missing axis throws, a
  // missing pivot does not.
  Vec axis;
  if (!vec_arg(m, a, n, 1, axis)) return false;
  out = rotation(number_arg(m, a, n, 0), axis);
  Value pivot = arg(a, n, 2);
  if (pivot.is_object()) {
    Vec p = vec_of(m, pivot);
    // Read from right to left: move the pivot to the origin, turn, move back. With 180 degrees
    // about z and the pivot (10, 0, 0), the origin goes to -10, then to 10, and ends at (20, 0,
    // 0).
    out = multiply(translation(p.x, p.y, p.z), multiply(out, translation(-p.x, -p.y, -p.z)));
  }
  return true;
}

enum MatrixChange {
  // Named kIdentityChange because kIdentity is already the identity matrix itself in this
  // namespace.
  kIdentityChange, kAppend, kPrepend, kAppendTranslation, kPrependTranslation, kAppendRotation, kPrependRotation,
  kAppendScale, kPrependScale, kCopyFrom,
};

// The methods that change the matrix in place. Append applies the other
// matrix after this one; prepend before it.
Value matrix3d_change(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o) return Value();
  auto change = static_cast<MatrixChange>(m.current_native()->native_data);
  // The work is done in two steps: the first switch builds the other matrix from the arguments,
  // the second combines it with this one. A bad argument returns from the first, before the matrix
  // is touched.
  Raw other;
  switch (change) {
    case kIdentityChange: o->raw = kIdentity; return Value();
    case kAppend: case kPrepend: case kCopyFrom:
      if (!matrix_arg(m, a, n, 0, other)) return Value();
      break;
    case kAppendTranslation: case kPrependTranslation:
      other = translation(number_arg(m, a, n, 0), number_arg(m, a, n, 1), number_arg(m, a, n, 2));
      break;
    case kAppendScale: case kPrependScale:
      // Missing factors default to 1, so an axis that is not given keeps its size.
      other = scaling(number_arg(m, a, n, 0, 1), number_arg(m, a, n, 1, 1), number_arg(m, a, n, 2, 1));
      break;
    case kAppendRotation: case kPrependRotation:
      if (!rotation_arg(m, a, n, other)) return Value();
      break;
  }
  switch (change) {
    case kAppend: case kAppendTranslation: case kAppendScale: case kAppendRotation:
      // The left factor is applied last, which is what appending means. other is a copy, so
      // appending or prepending a matrix to itself works as well.
      o->raw = multiply(other, o->raw);
      break;
    case kPrepend: case kPrependTranslation: case kPrependScale: case kPrependRotation:
      o->raw = multiply(o->raw, other);
      break;
    // The identity case has returned above and is listed to complete the switch; what is copied
    // here is the matrix from copyFrom.
    case kCopyFrom: case kIdentityChange: o->raw = other; break;
  }
  return Value();
}

// False, with the matrix unchanged, when it has no inverse.
Value matrix3d_invert(Machine& m, Value self, const Value*, uint32_t) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o) return Value::boolean(false);
  double d = determinant(o->raw);
  // A determinant of zero means there is no inverse. NaN and infinity are refused too, since
  // dividing by them would ruin every element.
  if (d == 0 || !std::isfinite(d)) return Value::boolean(false);
  // Filled separately, because each cofactor still reads the old matrix. The cofactor's row and
  // column are swapped against the target's. With 2, 4, 1, 1 on the diagonal the determinant is 8,
  // and element 0 becomes 4 / 8 = 0.5.
  Raw inverse;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) inverse[col * 4 + row] = cofactor(o->raw, col, row) / d;  // the adjugate, transposed
  o->raw = inverse;
  return Value::boolean(true);
}

Value matrix3d_determinant(Machine&, Value self, const Value*, uint32_t) {
  Matrix3DObj* o = matrix3d_of(self);
  return Value::number(o ? determinant(o->raw) : 0);
}

Value matrix3d_clone(Machine& m, Value self, const Value*, uint32_t) {
  Matrix3DObj* o = matrix3d_of(self);
  return matrix3d_object(m, o ? o->raw : kIdentity);
}

enum Transform { kTransform, kDeltaTransform };

// transformVector includes the translation and gives w; deltaTransformVector
// turns the direction only.
Value matrix3d_transform_vector(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  Vec v;
  if (!o || !vec_arg(m, a, n, 0, v)) return Value();
  const Raw& r = o->raw;
  // Switches the translation on or off. With a translation of (5, 0, 0) the vector (1, 0, 0)
  // becomes (6, 0, 0) as a point and stays (1, 0, 0) as a direction. The w of the argument is not
  // used in either case.
  double t = m.current_native()->native_data == kTransform ? 1 : 0;
  Vec out{r[0] * v.x + r[4] * v.y + r[8] * v.z + r[12] * t, r[1] * v.x + r[5] * v.y + r[9] * v.z + r[13] * t,
          r[2] * v.x + r[6] * v.y + r[10] * v.z + r[14] * t, 0};
  // For a point, w comes from the bottom row: 1 for an ordinary transformation, and z for the
  // matrix made by toMatrix3D, ready for Vector3D.project. A direction keeps w = 0.
  if (t != 0) out.w = r[3] * v.x + r[7] * v.y + r[11] * v.z + r[15];
  return vector3d_object(m, out);
}

Value matrix3d_get_position(Machine& m, Value self, const Value*, uint32_t) {
  Matrix3DObj* o = matrix3d_of(self);
  // A new vector, so changing its x does not move the matrix until the vector is assigned back.
  return o ? vector3d_object(m, {o->raw[12], o->raw[13], o->raw[14], 0}) : Value::null();
}

Value matrix3d_set_position(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  Vec v;
  if (!o || !vec_arg(m, a, n, 0, v)) return Value();
  // Replaces the translation and leaves rotation, scale and the bottom row alone.
  o->raw[12] = v.x;
  o->raw[13] = v.y;
  o->raw[14] = v.z;
  return Value();
}

bool euler_style(Machine& m, const Value* a, uint32_t n, uint32_t i) {
  Value style = arg(a, n, i);
  // A style that is left out means Euler angles. For another style decompose returns null and
  // recompose returns false, after a warning.
  if (style.is_undefined() || m.to_ustring(style) == u"eulerAngles") return true;
  m.warn_once("not supported yet: flash.geom.Matrix3D orientation " + m.to_utf8(style));
  return false;
}

// [translation, rotation (Euler angles in radians, applied about x, then
// y, then z), scale]: the inverse of recompose.
Value matrix3d_decompose(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  if (!o || !euler_style(m, a, n, 0)) return Value::null();
  const Raw& r = o->raw;
  Vec column[3];
  // The first three columns are where the x, y and z axes end up, so their lengths are the scales
  // and their directions the rotation.
  for (int c = 0; c < 3; ++c) column[c] = {r[c * 4], r[c * 4 + 1], r[c * 4 + 2], 0};
  Vec scale{length_of(column[0]), length_of(column[1]), length_of(column[2]), 0};
  Raw upper = r;
  // Without the translation and with a bottom row of 0, 0, 0, 1, the 4×4 determinant is that of
  // the rotation and scale part, and its sign tells whether the matrix mirrors.
  upper[12] = upper[13] = upper[14] = 0;
  if (determinant(upper) < 0) scale.z = -scale.z;  // a mirror shows as a negative z scale
  double s[3] = {scale.x, scale.y, scale.z};
  // Dividing by the signed scales leaves a pure rotation, with the mirror taken out through z. A
  // column of length zero is left alone to avoid dividing by zero.
  for (int c = 0; c < 3; ++c)
    if (s[c] != 0) column[c] = {column[c].x / s[c], column[c].y / s[c], column[c].z / s[c], 0};
  // With R = Rz·Ry·Rx: R[2][0] = -sin y, R[2][1] = cos y sin x, R[2][2] = cos y cos x,
  // R[1][0] = sin z cos y, R[0][0] = cos z cos y.
  double sin_y = -column[0].z;
  Vec angles;
  // Rounding can carry the sine slightly past 1, where asin gives NaN.
  angles.y = std::asin(std::fmax(-1.0, std::fmin(1.0, sin_y)));
  // At y = ±90 degrees cos y is 0, so the four elements read here vanish and the angles could not
  // be told from them. The small margin catches values where rounding alone would decide.
  if (std::fabs(sin_y) < 1 - 1e-12) {
    angles.x = std::atan2(column[1].z, column[2].z);
    angles.z = std::atan2(column[0].y, column[0].x);
  } else {  // gimbal lock: the x and z turns are one; keep it all in x
    // With z taken as 0, row 1 of the rotation is (0, cos x, -sin x), which gives x from its last
    // two elements.
    angles.x = std::atan2(-column[2].y, column[1].y);
    angles.z = 0;
  }
  Class* cls = m.apply_type(m.builtin(Builtin::Vector), m.find_class("flash.geom.Vector3D"));
  Value out = m.construct(Value::object(cls), nullptr, 0);
  if (!out.is_object()) return out;
  // The order is translation, angles, scale, the one matrix3d_recompose reads.
  for (const Vec& v : {Vec{r[12], r[13], r[14], 0}, angles, scale})
    static_cast<Array*>(out.o)->items.push_back(vector3d_object(m, v));
  return out;
}

// False, with the matrix unchanged, when the components are not three
// vectors or a scale is zero.
Value matrix3d_recompose(Machine& m, Value self, const Value* a, uint32_t n) {
  Matrix3DObj* o = matrix3d_of(self);
  std::vector<Value> items = items_of(arg(a, n, 0));
  if (!o || items.size() < 3 || !euler_style(m, a, n, 1)) return Value::boolean(false);
  Vec t = vec_of(m, items[0]), angles = vec_of(m, items[1]), s = vec_of(m, items[2]);
  // A null scale reads as zeros in vec_of and is refused here as well.
  if (s.x == 0 || s.y == 0 || s.z == 0) return Value::boolean(false);
  // Each product puts the next step on the left, so a point is scaled first, then turned about x,
  // y and z, and moved last. matrix3d_decompose assumes this order. The angles are in radians,
  // while rotation takes degrees.
  Raw r = scaling(s.x, s.y, s.z);
  r = multiply(rotation(angles.x * 180 / kPi, {1, 0, 0, 0}), r);
  r = multiply(rotation(angles.y * 180 / kPi, {0, 1, 0, 0}), r);
  r = multiply(rotation(angles.z * 180 / kPi, {0, 0, 1, 0}), r);
  o->raw = multiply(translation(t.x, t.y, t.z), r);
  return Value::boolean(true);
}

// --- PerspectiveProjection ---

// The field of view across the stage's width, in degrees, and where the
// eye looks at the stage.
struct ProjectionObj : Object {
  // The field of view is what is stored; the focal length is derived from it on demand.
  double field_of_view = 55;
  double center_x = 0, center_y = 0;
};

Object* alloc_projection(Machine& m, Class*) {
  ProjectionObj* o = m.alloc<ProjectionObj>();
  o->otype = OType::Native;
  return o;
}

ProjectionObj* projection_of(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<ProjectionObj*>(v.o) : nullptr;
}

// The stage's width and height; a machine without a stage has the default
// stage's 550 × 400.
std::pair<double, double> stage_size(Machine& m) {
  display::Stage* st = stage_of(m);
  return st ? std::pair<double, double>(st->width(), st->height()) : std::pair<double, double>(550, 400);
}

Value projection_init(Machine& m, Value self, const Value*, uint32_t) {
  ProjectionObj* o = projection_of(self);
  if (!o) return Value();
  // The centre is fixed when the object is made, so it does not follow a later change of the
  // stage's size.
  auto [width, height] = stage_size(m);
  o->center_x = width / 2;
  o->center_y = height / 2;
  return Value();
}

// The distance from the eye to the stage at which half the stage's width
// fills half the field of view.
double focal_length(Machine& m, const ProjectionObj& o) {
  // Dividing by 360 instead of 180 halves the angle while converting it to radians. With a stage
  // 550 wide and 90 degrees the result is 275 / tan 45° = 275. The current stage width is used, so
  // the result changes with it.
  return stage_size(m).first / 2 / std::tan(o.field_of_view * kPi / 360);
}

enum ProjectionField { kFieldOfView, kFocalLength, kProjectionCenter };

Value projection_get(Machine& m, Value self, const Value*, uint32_t) {
  ProjectionObj* o = projection_of(self);
  if (!o) return Value();
  switch (static_cast<ProjectionField>(m.current_native()->native_data)) {
    case kFieldOfView: return Value::number(o->field_of_view);
    case kFocalLength: return Value::number(focal_length(m, *o));
    case kProjectionCenter: break;
  }
  // A new Point each time, so moving the centre means assigning projectionCenter again.
  return point_object(m, o->center_x, o->center_y);
}

// The field of view lies strictly between 0 and 180 degrees, so the focal
// length is positive and finite.
Value projection_set(Machine& m, Value self, const Value* a, uint32_t n) {
  ProjectionObj* o = projection_of(self);
  if (!o) return Value();
  auto field = static_cast<ProjectionField>(m.current_native()->native_data);
  if (field == kProjectionCenter) {
    Value p = arg(a, n, 0);
    // Checked before either coordinate is written, so a refused value leaves the centre in place.
    if (!p.is_object()) return m.throw_error(ErrorCode::NullParameter, {"projectionCenter"});
    o->center_x = number_field(m, p, "x");
    o->center_y = number_field(m, p, "y");
    return Value();
  }
  double v = number_arg(m, a, n, 0);
  // Solves focal_length for the angle: with a stage 550 wide, a focal length of 275 gives 2 ·
  // atan(1) = 90 degrees. Setting one of the two properties therefore changes the other.
  double degrees = field == kFieldOfView ? v : 360 / kPi * std::atan(stage_size(m).first / 2 / v);
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. A negative focal length gives a negative angle and fails here.
  if (!(degrees > 0 && degrees < 180)) return m.throw_error(ErrorCode::ParameterNotAccepted, {field == kFieldOfView ? "fieldOfView" : "focalLength"});
  o->field_of_view = degrees;
  return Value();
}

// x and y scaled by the focal length, and w taken from z, so that dividing
// by w projects a point onto the stage.
Value projection_to_matrix(Machine& m, Value self, const Value*, uint32_t) {
  ProjectionObj* o = projection_of(self);
  if (!o) return Value::null();
  double f = focal_length(m, *o);
  // The elements are listed column by column, so the 1 at index 11 copies z into w. With f = 500
  // the point (10, 20, 1000) becomes (5000, 10000, 1000) with w = 1000, and dividing by w gives
  // (5, 10) on the stage. The projection centre is not part of the matrix.
  return matrix3d_object(m, {f, 0, 0, 0, 0, f, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
}

}  // namespace

void install_geom_3d(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* vector3d = m.define_class("flash.geom", "Vector3D", object);
  vector3d->native_init = vector3d_init;
  for (const char* name : {"x", "y", "z", "w"}) m.instance_slot(vector3d, name, Value::number(0), kTypeNumber);
  declare_members(m, vector3d, {
      Member::getter("length", vector3d_measure, kLength),
      Member::getter("lengthSquared", vector3d_measure, kLengthSquared),
      Member::method("add", vector3d_with, kAdd),
      Member::method("subtract", vector3d_with, kSubtract),
      Member::method("crossProduct", vector3d_with, kCross),
      Member::method("dotProduct", vector3d_with, kDot),
      Member::method("incrementBy", vector3d_with, kIncrement),
      Member::method("decrementBy", vector3d_with, kDecrement),
      Member::method("normalize", vector3d_change, kNormalize),
      Member::method("scaleBy", vector3d_change, kScaleBy),
      Member::method("negate", vector3d_change, kNegate),
      Member::method("project", vector3d_change, kProject),
      Member::method("equals", vector3d_equals),
      Member::method("nearEquals", vector3d_near_equals),
      Member::method("clone", vector3d_clone),
      Member::method("toString", vector3d_to_string),
      Member::static_method("angleBetween", vector3d_angle_between),
      Member::static_method("distance", vector3d_distance),
  });
  // vector3d_object looks the class up by name and runs its constructor, so these lines have to
  // follow the definition and native_init above.
  m.static_const(vector3d, "X_AXIS", vector3d_object(m, {1, 0, 0, 0}));
  m.static_const(vector3d, "Y_AXIS", vector3d_object(m, {0, 1, 0, 0}));
  m.static_const(vector3d, "Z_AXIS", vector3d_object(m, {0, 0, 1, 0}));

  Class* matrix3d = m.define_class("flash.geom", "Matrix3D", object, alloc_matrix3d);
  matrix3d->native_init = matrix3d_init;
  // No slots are declared for Matrix3D, since its elements live in the native object; rawData and
  // position are accessors that copy in both directions.
  declare_members(m, matrix3d, {
      Member::property("rawData", matrix3d_get_raw, matrix3d_set_raw),
      Member::property("position", matrix3d_get_position, matrix3d_set_position),
      Member::getter("determinant", matrix3d_determinant),
      Member::method("identity", matrix3d_change, kIdentityChange),
      Member::method("append", matrix3d_change, kAppend),
      Member::method("prepend", matrix3d_change, kPrepend),
      Member::method("appendTranslation", matrix3d_change, kAppendTranslation),
      Member::method("prependTranslation", matrix3d_change, kPrependTranslation),
      Member::method("appendRotation", matrix3d_change, kAppendRotation),
      Member::method("prependRotation", matrix3d_change, kPrependRotation),
      Member::method("appendScale", matrix3d_change, kAppendScale),
      Member::method("prependScale", matrix3d_change, kPrependScale),
      Member::method("copyFrom", matrix3d_change, kCopyFrom),
      Member::method("invert", matrix3d_invert),
      Member::method("clone", matrix3d_clone),
      Member::method("transformVector", matrix3d_transform_vector, kTransform),
      Member::method("deltaTransformVector", matrix3d_transform_vector, kDeltaTransform),
      Member::method("decompose", matrix3d_decompose),
      Member::method("recompose", matrix3d_recompose),
  });

  Class* projection = m.define_class("flash.geom", "PerspectiveProjection", object, alloc_projection);
  projection->native_init = projection_init;
  // The three properties share one getter and one setter, and the enum value tells both which of
  // them is meant.
  declare_members(m, projection, {
      Member::property("fieldOfView", projection_get, projection_set, kFieldOfView),
      Member::property("focalLength", projection_get, projection_set, kFocalLength),
      Member::property("projectionCenter", projection_get, projection_set, kProjectionCenter),
      Member::method("toMatrix3D", projection_to_matrix),
  });
}

}  // namespace brelvin::avm2
