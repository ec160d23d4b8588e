// The drawing API of movie clips and script shapes (beginFill, lineTo …): it
// builds the same vector form that shape definitions parse into.
#pragma once
#include "render/vector_shape.h"
#include "swf/container.h"

namespace brelvin::display {

class Graphics {
 public:
  // Coordinates are pixels, as scripts pass them.
  void clear();
  void begin_fill(Rgba color);
  void begin_gradient_fill(render::Paint::Kind kind, std::vector<render::GradientStop> stops,
                           const Matrix& matrix_px, render::Spread spread,
                           render::Interpolation interpolation, float focal);
  void begin_bitmap_fill(std::shared_ptr<const media::Bitmap> bitmap, const Matrix& matrix_px,
                         bool repeat, bool smooth);
  void end_fill();
  // width < 0 ends stroking; 0 is a hairline.
  void line_style(double width, Rgba color, bool pixel_hinting = false, bool scale_x = true,
                  bool scale_y = true, render::Cap cap = render::Cap::Round,
                  render::Join join = render::Join::Round, double miter_limit = 3);
  void move_to(double x, double y);
  void line_to(double x, double y);
  void curve_to(double cx, double cy, double x, double y);
  void draw_rect(double x, double y, double w, double h);
  void draw_circle(double x, double y, double r);
  void draw_ellipse(double x, double y, double w, double h);

  const render::VectorShape& shape() const { return shape_; }
  bool empty() const { return shape_.layers.empty(); }
  swf::Rect bounds() const { return bounds_; }
  uint32_t version() const { return version_; }

 private:
  void start_fill(render::Paint paint);
  void extend(Point p, double half_width);
  void close_fill();
  render::VectorShape shape_;
  int fill_layer_ = -1, stroke_layer_ = -1;
  Point pen_, fill_start_;
  bool stroking_ = false;
  render::StrokeStyle stroke_style_;
  render::Paint stroke_paint_;
  swf::Rect bounds_;
  bool has_bounds_ = false;
  uint32_t version_ = 0;
};

}  // namespace brelvin::display
