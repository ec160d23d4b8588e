// The drawable form of vector art: what shape, morph, font and drawing-API
// definitions become, and what the rasteriser fills and strokes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "media/bitmap.h"

namespace brelvin::render {

// Bitmap paints draw decoded pictures.
using media::Bitmap;

enum class Spread : uint8_t { Pad, Reflect, Repeat };
enum class Interpolation : uint8_t { Rgb, LinearRgb };

struct GradientStop {
  uint8_t ratio = 0;
  Rgba color;
};

struct Gradient {
  std::vector<GradientStop> stops;
  Spread spread = Spread::Pad;
  Interpolation interpolation = Interpolation::Rgb;
  float focal = 0;  // -1..1 along the x axis, focal gradients only
};

struct Paint {
  enum class Kind : uint8_t { Solid, Linear, Radial, Focal, Bitmap };
  Kind kind = Kind::Solid;
  Rgba color;
  // Gradient space (a 32768-unit square centred on 0) or bitmap pixels, to
  // shape space.
  Matrix matrix;
  Gradient gradient;
  std::shared_ptr<const Bitmap> bitmap;
  bool repeat = true;
  bool smooth = true;
};

// Edges; a path need not be closed: fills use the edges' winding, so the
// edges of one fill style may come from anywhere in the shape.
struct Path {
  enum Verb : uint8_t { Move, Line, Quad };
  std::vector<Verb> verbs;
  std::vector<Point> points;  // Move/Line: 1 point, Quad: control then end

  void move_to(Point p) {
    verbs.push_back(Move);
    points.push_back(p);
  }
  void line_to(Point p) {
    verbs.push_back(Line);
    points.push_back(p);
  }
  void quad_to(Point c, Point p) {
    verbs.push_back(Quad);
    points.push_back(c);
    points.push_back(p);
  }
  bool empty() const { return verbs.empty(); }
};

enum class Cap : uint8_t { Round, None, Square };
enum class Join : uint8_t { Round, Bevel, Miter };

struct StrokeStyle {
  float width = 20;  // twips; 0 is a hairline
  Cap start_cap = Cap::Round, end_cap = Cap::Round;
  Join join = Join::Round;
  float miter_limit = 3;
  bool scale_x = true, scale_y = true;  // false: the width ignores that axis's scaling
  bool pixel_hinting = false;
};

struct Layer {
  bool stroke = false;
  bool even_odd = false;  // fills only; shapes default to non-zero
  Paint paint;
  StrokeStyle style;  // strokes only
  Path path;
};

struct VectorShape {
  std::vector<Layer> layers;
};

}  // namespace brelvin::render
