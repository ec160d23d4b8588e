// The frame being drawn: premultiplied RGBA pixels, a clip rectangle (the
// dirty area) and a stack of masks. Fills arrive as edges plus a paint.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "render/edges.h"
#include "render/paint_source.h"
#include "render/rasterizer.h"

namespace brelvin::render {

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  uint8_t* pixels() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
  void resize(int width, int height);

  // Drawing is limited to clip (and the canvas).
  void set_clip(const IRect& clip);
  const IRect& clip() const { return clip_; }
  void clear(Rgba color);  // the clip area

  // How a fill combines with what is below (the format's blend modes that
  // work per pixel; the others draw as Normal).
  enum class Blend : uint8_t { Normal, Multiply, Screen, Lighten, Darken, Difference, Add, Subtract, Invert, Overlay, Hardlight };
  void fill(const std::vector<Edge>& edges, bool even_odd, const PaintSource& paint, Blend blend = Blend::Normal);

  // Masks: draws between begin_mask and end_mask build coverage (their colour
  // is ignored); from end_mask until pop_mask every draw is limited to it
  // (and to any mask below it).
  void begin_mask();
  void end_mask();
  void pop_mask();

 private:
  class Blender;
  class MaskWriter;
  Blend blend_ = Blend::Normal;
  int width_, height_;
  std::vector<uint32_t> pixels_;
  IRect clip_;
  Rasterizer rasterizer_;
  std::vector<uint32_t> span_;
  // Coverage planes, one byte per pixel of the canvas.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> building_, active_;
};

}  // namespace brelvin::render
