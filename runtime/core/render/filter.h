// Display filters with their parameters in script units (pixels, radians,
// colours as placed), as both the timeline and the script machines build
// them. The renderer applies them to an object's offscreen picture.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "render/pixmap.h"

namespace brelvin::render {

struct FilterStop {
  uint8_t ratio = 0;
  Rgba color;
};

struct Filter {
  // Numbered as the format numbers them.
  enum class Kind : uint8_t { DropShadow, Blur, Glow, Bevel, GradientGlow, Convolution, ColorMatrix, GradientBevel };
  enum class Placement : uint8_t { Outer, Inner, Full };  // where a glow or bevel lies against the shape
  Kind kind = Kind::Blur;

  // Blurred filters (all but colour matrix and convolution).
  float blur_x = 4, blur_y = 4;
  int quality = 1;  // box blur passes
  float strength = 1;
  float angle = 0, distance = 0;  // radians, pixels
  Placement placement = Placement::Outer;
  bool knockout = false;
  bool hide_object = false;  // only the effect, not the object
  Rgba color{0, 0, 0, 255};  // shadow or glow; a bevel's shadow
  Rgba highlight{255, 255, 255, 255};
  std::vector<FilterStop> stops;  // gradient glow and bevel

  // Values as drawn: passes and blur sizes within the format's limits, the
  // offset within a stage's reach; not-a-number reads as 0.
  int passes() const { return std::clamp(quality, 0, 15); }
  float device_blur_x(float scale) const { return within(blur_x, 0, 255) * scale; }
  float device_blur_y(float scale) const { return within(blur_y, 0, 255) * scale; }
  float device_distance(float scale) const { return within(distance, -4096, 4096) * scale; }
  float drawn_angle() const { return within(angle, -1e6f, 1e6f); }
  float drawn_strength() const { return within(strength, 0, 255); }
  static float within(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : (v == v ? lo : 0.f); }

  // Colour matrix: rows R, G, B, A of five (the fifth adds, in 0..255).
  std::array<float, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

  // Convolution.
  int matrix_x = 0, matrix_y = 0;
  std::vector<float> kernel;
  float divisor = 1, bias = 0;
  bool clamp = true, preserve_alpha = true;
  Rgba default_color{0, 0, 0, 0};
};

// How far beyond the object's own pixels the filters draw, in device
// pixels on each side (x0: left, y0: top, x1: right, y1: bottom).
IRect filter_reach(const std::vector<Filter>& filters, float scale);

// Runs the filters in order over an object's picture; scale: device pixels
// per stage pixel (filter sizes are in stage pixels, whatever the object's
// own scale).
void apply_filters(Pixmap& picture, const std::vector<Filter>& filters, float scale);

// A colour transform on every pixel of a picture (straight colours).
void apply_color_transform(Pixmap& picture, const ColorTransform& cx);

// The blurred filters: drop shadow, glow, bevel and the gradient ones.
void apply_shadow_filter(Pixmap& picture, const Filter& f, float scale);

}  // namespace brelvin::render
