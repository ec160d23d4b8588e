// The frame being drawn: premultiplied RGBA pixels, a clip rectangle (the
// dirty area) and a stack of masks. Fills arrive as edges plus a paint.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "render/edges.h"
#include "render/paint_source.h"
#include "render/pixmap.h"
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

  // How a fill or a group's picture combines with what is below. Alpha and
  // Erase keep or remove what is below by the picture's alpha (pictures only).
  enum class Blend : uint8_t {
    Normal, Multiply, Screen, Lighten, Darken, Difference, Add, Subtract, Invert, Overlay, Hardlight, Alpha, Erase
  };
  void fill(const std::vector<Edge>& edges, bool even_odd, const PaintSource& paint);

  // Masks: draws between begin_mask and end_mask build coverage (their colour
  // is ignored); from end_mask until pop_mask every draw is limited to it
  // (and to any mask below it).
  void begin_mask();
  void end_mask();
  void pop_mask();
  bool building_mask() const { return !building_.empty(); }

  // Offscreen groups: from begin_group every draw goes to a transparent
  // picture the size of the canvas, clipped to `area`, without the masks
  // active before; end_group hands back that area and restores the canvas.
  void begin_group(const IRect& area);
  Pixmap end_group();
  int group_depth() const { return int(groups_.size()); }
  // Combines a picture with the canvas within the clip, the active mask and
  // `limit` (Alpha and Erase change every pixel there, so the caller keeps
  // them to the object's own bounds).
  void composite(const Pixmap& picture, Blend blend, const IRect& limit);

 private:
  class Blender;
  class MaskWriter;
  int width_, height_;
  std::vector<uint32_t> pixels_;
  IRect clip_;
  Rasterizer rasterizer_;
  std::vector<uint32_t> span_;
  // Coverage planes, one byte per pixel of the canvas.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> building_, active_;
  struct Group {
    std::vector<uint32_t> pixels;  // the canvas below the group
    IRect clip;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> masks;
  };
  std::vector<Group> groups_;
  std::vector<std::vector<uint32_t>> spare_;  // group pictures kept for reuse
  std::vector<int32_t> full_coverage_;        // a row of 256s: pictures composite through the span kernels
};

}  // namespace brelvin::render
