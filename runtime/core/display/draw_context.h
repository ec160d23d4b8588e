// What drawing one display object needs: the renderer and the accumulated
// matrix and colour transform. With a collector set, objects only report
// what they would draw (for finding the dirty area) and nothing is painted.
#pragma once
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "render/renderer.h"

namespace brelvin::display {

class DisplayObject;

struct DrawnItem {
  const DisplayObject* object;
  uint32_t version;
  Matrix matrix;
  ColorTransform cxform;
  int mask_level;  // >0 while drawn into or under masks
  IRect bounds;    // device pixels
};

class DrawContext {
 public:
  DrawContext(render::Renderer* renderer, float stage_scale) : renderer_(renderer), stage_scale_(stage_scale) {}
  render::Renderer* renderer() { return renderer_; }
  Matrix matrix;  // current object's space (twips) to device pixels
  ColorTransform cxform;
  int mask_level = 0;
  std::vector<DrawnItem>* collect = nullptr;
  float stage_scale() const { return stage_scale_; }

  // Draws a shape in the current space, or records it when collecting.
  void draw_shape(const DisplayObject& obj, const render::VectorShape& shape);
  // A bitmap filling the rectangle (0, 0)-(width, height) twips.
  void draw_bitmap(const DisplayObject& obj, std::shared_ptr<const media::Bitmap> bitmap, float width, float height,
                   bool smooth);

 private:
  render::Renderer* renderer_;
  float stage_scale_;
};

}  // namespace brelvin::display
