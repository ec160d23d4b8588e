/*
 * Keeps an object's placement both as a matrix and as scale and rotation worked out from it on
 * first need. set_matrix marks the second form stale, while the scale and rotation setters change
 * it and compose the matrix anew. Sizes, stage positions and hit tests are derived from the matrix
 * or the object's own bounds. Translations are in twips, 20 to a pixel, and the numeric setters
 * ignore values that are not finite.
 */
#include "display/display_object.h"

#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "display/movie_clip.h"

namespace brelvin::display {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

void DisplayObject::set_matrix(const Matrix& m) {
  matrix_ = m;
  decomposed_ = false;
  invalidate();
}

void DisplayObject::decompose() const {
  if (decomposed_) return;
  sx_ = std::sqrt(matrix_.a * matrix_.a + matrix_.b * matrix_.b);
  sy_ = std::sqrt(matrix_.c * matrix_.c + matrix_.d * matrix_.d);
  // Lengths lose the sign, so a mirrored matrix carries its flip in the y scale: a = -1, d = 1
  // becomes scales 1 and -1 with a rotation of 180 degrees, which composes back to the same
  // matrix.
  if (matrix_.determinant() < 0) sy_ = -sy_;
  rot_ = std::atan2(matrix_.b, matrix_.a);
  decomposed_ = true;
}

double DisplayObject::scale_x() const { decompose(); return sx_; }
double DisplayObject::scale_y() const { decompose(); return sy_; }
double DisplayObject::rotation() const { decompose(); return rot_ * 180 / kPi; }

// Rebuilds the matrix from the kept scale and rotation (skew is dropped, as
// scripted transforms have none).
static Matrix compose(double sx, double sy, double rot, double tx, double ty) {
  double c = std::cos(rot), s = std::sin(rot);
  return {sx * c, sx * s, -sy * s, sy * c, tx, ty};
}

void DisplayObject::set_name(std::string name) {
  // name_ already holds the new name when the parent is told, so the old one is passed along.
  std::string old = std::exchange(name_, std::move(name));
  if (parent_) parent_->child_renamed(this, old);
}

void DisplayObject::set_x(double px) {
  if (!std::isfinite(px)) return;
  matrix_.tx = px * 20;
  invalidate();
}
void DisplayObject::set_y(double px) {
  if (!std::isfinite(px)) return;
  matrix_.ty = px * 20;
  invalidate();
}
void DisplayObject::set_scale_x(double s) {
  if (!std::isfinite(s)) return;
  // Must come before the write, since compose uses all three kept values and the other two may be
  // stale. The kept rotation also survives a scale of 0, which the matrix alone could not give
  // back.
  decompose();
  sx_ = s;
  matrix_ = compose(sx_, sy_, rot_, matrix_.tx, matrix_.ty);
  invalidate();
}
void DisplayObject::set_scale_y(double s) {
  if (!std::isfinite(s)) return;
  decompose();
  sy_ = s;
  matrix_ = compose(sx_, sy_, rot_, matrix_.tx, matrix_.ty);
  invalidate();
}
void DisplayObject::set_rotation(double degrees) {
  if (!std::isfinite(degrees)) return;
  decompose();
  // fmod leaves a value between -360 and 360, so one correction is enough: 270 becomes -90, and
  // 540 becomes 180.
  double r = std::fmod(degrees, 360.0);
  if (r > 180) r -= 360;
  if (r < -180) r += 360;
  rot_ = r * kPi / 180;
  matrix_ = compose(sx_, sy_, rot_, matrix_.tx, matrix_.ty);
  invalidate();
}
void DisplayObject::set_alpha(double a) {
  if (!std::isfinite(a)) return;
  // Alpha is not limited to 1, only to what 16 bits hold: 0.5 stores 128, and 200 would be 51200
  // but stores 32767.
  cxform_.ma = saturate<int16_t>(a * 256.0);
  invalidate();
}

swf::Rect DisplayObject::bounds_in_parent() const {
  swf::Rect b = bounds();
  // Returning here keeps an empty rectangle from being moved or enlarged by the matrix.
  if (b.empty()) return {};
  Point corners[4] = {{float(b.x_min), float(b.y_min)},
                      {float(b.x_max), float(b.y_min)},
                      {float(b.x_min), float(b.y_max)},
                      {float(b.x_max), float(b.y_max)}};
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (Point p : corners) {
    Point q = matrix_.apply(p);
    x0 = std::min(x0, double(q.x));
    y0 = std::min(y0, double(q.y));
    x1 = std::max(x1, double(q.x));
    y1 = std::max(y1, double(q.y));
  }
  // Rounded outwards so the box still covers the object when its corners fall between twips.
  return {saturate_floor<int32_t>(x0), saturate_ceil<int32_t>(x1), saturate_floor<int32_t>(y0), saturate_ceil<int32_t>(y1)};
}

double DisplayObject::width() const {
  swf::Rect b = bounds_in_parent();
  return (b.x_max - b.x_min) / 20.0;
}
double DisplayObject::height() const {
  swf::Rect b = bounds_in_parent();
  return (b.y_max - b.y_min) / 20.0;
}
void DisplayObject::set_width(double px) {
  swf::Rect b = bounds();
  double w = (b.x_max - b.x_min) / 20.0;
  // Something with no width cannot be scaled to one, and px / w needs a divisor above zero.
  if (w <= 0 || !std::isfinite(px)) return;
  set_scale_x(px / w * (std::cos(rotation() * kPi / 180) < 0 ? -1 : 1));
}
void DisplayObject::set_height(double px) {
  swf::Rect b = bounds();
  double h = (b.y_max - b.y_min) / 20.0;
  if (h <= 0 || !std::isfinite(px)) return;
  set_scale_y(px / h);
}

Matrix DisplayObject::global_matrix() const {
  Matrix m = matrix_;
  // Each parent multiplies from the left, so it applies after the child: x 200 in a clip scaled by
  // 2 and placed at 2000 lands at 2400.
  for (const MovieClip* p = parent_; p; p = p->parent()) m = p->matrix() * m;
  return m;
}

Point DisplayObject::global_to_local(Point stage_twips) const {
  Matrix inv;
  // A zero scale anywhere up the chain leaves no inverse; the answer is then the origin.
  if (!global_matrix().invert(inv)) return {};
  return inv.apply(stage_twips);
}

bool DisplayObject::hit_test(Point local) const {
  swf::Rect b = bounds();
  // All four edges count as inside. The empty test comes first so an object that draws nothing is
  // not hit at its origin.
  return !b.empty() && local.x >= b.x_min && local.x <= b.x_max && local.y >= b.y_min && local.y <= b.y_max;
}

}  // namespace brelvin::display
