/*
 * Turns pen commands in pixels into vector layers in twips, 20 to the pixel. Fills and strokes go
 * to separate layers of one shape, and an edge is added to whichever of the two are open, so a
 * filled and outlined figure is drawn with one set of calls. The open layers are kept as indices,
 * -1 when there is none, because the layer vector can move as it grows. Straight lines, rectangles
 * and ellipses all end up in curve_to, which also grows the bounds.
 */
#include "display/graphics.h"

#include <cmath>
#include <cstdint>

#include "base/numeric.h"

namespace brelvin::display {
namespace {
constexpr double kTwips = 20;
Point twips(double x, double y) { return {float(x * kTwips), float(y * kTwips)}; }
}  // namespace

void Graphics::clear() {
  shape_.layers.clear();
  fill_layer_ = stroke_layer_ = -1;
  // Stroking ends too, so a line style must be set again before anything is outlined.
  stroking_ = false;
  has_bounds_ = false;
  bounds_ = {};
  pen_ = fill_start_ = {};
  ++version_;
}

// Bounds are whole twips; a point past their range is held at its end.
void Graphics::extend(Point p, double half_width) {
  // Rounds outward so the box never cuts the stroke: x 10.5 with half width 10 spans 0.5 to 20.5
  // and is kept as 0 to 21.
  int32_t x0 = saturate_floor<int32_t>(p.x - half_width), x1 = saturate_ceil<int32_t>(p.x + half_width);
  int32_t y0 = saturate_floor<int32_t>(p.y - half_width), y1 = saturate_ceil<int32_t>(p.y + half_width);
  // The first point replaces the zero rectangle; merging with it would pull the origin into every
  // shape's bounds.
  if (!has_bounds_) {
    bounds_ = {x0, x1, y0, y1};
    has_bounds_ = true;
    return;
  }
  bounds_.x_min = std::min(bounds_.x_min, x0);
  bounds_.x_max = std::max(bounds_.x_max, x1);
  bounds_.y_min = std::min(bounds_.y_min, y0);
  bounds_.y_max = std::max(bounds_.y_max, y1);
}

// A fill is closed back to where it started when it ends.
void Graphics::close_fill() {
  if (fill_layer_ < 0) return;
  render::Path& path = shape_.layers[size_t(fill_layer_)].path;
  if (!path.empty() && (pen_.x != fill_start_.x || pen_.y != fill_start_.y)) path.line_to(fill_start_);
  fill_layer_ = -1;
}

void Graphics::start_fill(render::Paint paint) {
  // The previous fill must be closed while fill_layer_ still names its layer.
  close_fill();
  render::Layer layer;
  layer.paint = std::move(paint);
  layer.even_odd = true;  // the drawing API fills even-odd
  shape_.layers.push_back(std::move(layer));
  fill_layer_ = int(shape_.layers.size()) - 1;
  stroke_layer_ = -1;  // strokes after a fill draw above it
  fill_start_ = pen_;
  shape_.layers[size_t(fill_layer_)].path.move_to(pen_);
  ++version_;
}

void Graphics::begin_fill(Rgba color) {
  render::Paint p;
  p.color = color;
  start_fill(std::move(p));
}

void Graphics::begin_gradient_fill(render::Paint::Kind kind, std::vector<render::GradientStop> stops,
                                   const Matrix& m, render::Spread spread, render::Interpolation interpolation,
                                   float focal) {
  render::Paint p;
  p.kind = kind;
  p.gradient.stops = std::move(stops);
  p.gradient.spread = spread;
  p.gradient.interpolation = interpolation;
  p.gradient.focal = focal;
  // The caller's matrix is in pixels, while paths are in twips, hence the scale by 20.
  p.matrix = Matrix::scale(kTwips, kTwips) * m;
  start_fill(std::move(p));
}

void Graphics::begin_bitmap_fill(std::shared_ptr<const media::Bitmap> bitmap, const Matrix& m, bool repeat, bool smooth) {
  render::Paint p;
  p.kind = render::Paint::Kind::Bitmap;
  p.bitmap = std::move(bitmap);
  p.matrix = Matrix::scale(kTwips, kTwips) * m;
  p.repeat = repeat;
  p.smooth = smooth;
  start_fill(std::move(p));
}

void Graphics::end_fill() {
  close_fill();
  ++version_;
}

void Graphics::line_style(double width, Rgba color, bool pixel_hinting, bool scale_x, bool scale_y,
                          render::Cap cap, render::Join join, double miter_limit) {
  // Edges already drawn keep their style; the next edge opens a new layer with the new one.
  stroke_layer_ = -1;
  // Written as a negation so that NaN ends stroking as a negative width does.
  if (!(width >= 0)) {
    stroking_ = false;
    return;
  }
  stroking_ = true;
  stroke_style_ = {};
  // Widths stop at 255 pixels: 300 becomes 255 * 20 = 5100 twips.
  stroke_style_.width = float(std::min(width, 255.0) * kTwips);
  stroke_style_.start_cap = stroke_style_.end_cap = cap;
  stroke_style_.join = join;
  stroke_style_.miter_limit = float(miter_limit);
  stroke_style_.scale_x = scale_x;
  stroke_style_.scale_y = scale_y;
  stroke_style_.pixel_hinting = pixel_hinting;
  stroke_paint_ = {};
  stroke_paint_.color = color;
}

static bool bad(double v) { return !std::isfinite(v); }

void Graphics::move_to(double x, double y) {
  if (bad(x) || bad(y)) return;
  pen_ = twips(x, y);
  if (stroke_layer_ >= 0) shape_.layers[size_t(stroke_layer_)].path.move_to(pen_);
  if (fill_layer_ >= 0) {
    render::Path& path = shape_.layers[size_t(fill_layer_)].path;
    if (pen_.x != fill_start_.x || pen_.y != fill_start_.y) path.line_to(fill_start_);
    path.move_to(pen_);
    // From here the fill closes back to this contour's start, not to where the fill began.
    fill_start_ = pen_;
  }
  ++version_;
}

// A NaN control point marks a straight edge for curve_to.
void Graphics::line_to(double x, double y) { curve_to(std::nan(""), 0, x, y); }

void Graphics::curve_to(double cx, double cy, double x, double y) {
  if (bad(x) || bad(y)) return;
  bool curve = !bad(cx) && !bad(cy);
  Point to = twips(x, y), c = curve ? twips(cx, cy) : Point{};
  if (fill_layer_ >= 0) {
    render::Path& path = shape_.layers[size_t(fill_layer_)].path;
    if (curve) path.quad_to(c, to); else path.line_to(to);
  }
  // At least one pixel of width counts for the bounds, so a hairline still reaches 10 twips to
  // each side; a 3 pixel line reaches 30.
  double hw = stroking_ ? std::max(stroke_style_.width, 20.f) / 2 : 0;
  if (stroking_) {
    // The layer is made at the first edge, so setting a style or moving the pen alone leaves no
    // empty layer behind.
    if (stroke_layer_ < 0) {
      render::Layer layer;
      layer.stroke = true;
      layer.style = stroke_style_;
      layer.paint = stroke_paint_;
      layer.path.move_to(pen_);
      shape_.layers.push_back(std::move(layer));
      stroke_layer_ = int(shape_.layers.size()) - 1;
    }
    render::Path& path = shape_.layers[size_t(stroke_layer_)].path;
    if (curve) path.quad_to(c, to); else path.line_to(to);
  }
  extend(pen_, hw);
  // A quadratic curve stays within the triangle of its ends and control point, so this covers it,
  // though the box may be larger than the curve.
  if (curve) extend(c, hw);
  extend(to, hw);
  pen_ = to;
  ++version_;
}

void Graphics::draw_rect(double x, double y, double w, double h) {
  move_to(x, y);
  line_to(x + w, y);
  line_to(x + w, y + h);
  line_to(x, y + h);
  line_to(x, y);
}

void Graphics::draw_ellipse(double x, double y, double w, double h) {
  // Eight quadratic arcs, as the drawing API's own ellipse does.
  constexpr double kPi = 3.14159265358979;
  // The tangents at the ends of a 45 degree arc meet at radius / cos(22.5°), about 1.082 times the
  // radius: 108.2 for a radius of 100.
  const double reach = 1 / std::cos(kPi / 8);  // control points sit outside the arc
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  move_to(cx + rx, cy);
  for (int i = 1; i <= 8; ++i) {
    double a = i * kPi / 4, mid = a - kPi / 8;
    curve_to(cx + rx * std::cos(mid) * reach, cy + ry * std::sin(mid) * reach, cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
}

void Graphics::draw_circle(double x, double y, double r) { draw_ellipse(x - r, y - r, 2 * r, 2 * r); }

}  // namespace brelvin::display
