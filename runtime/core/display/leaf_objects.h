// Display objects that only draw a definition: shapes, morph shapes, bitmaps
// and static text.
#pragma once
#include "display/display_object.h"
#include "display/graphics.h"

namespace brelvin::display {

// Pairs an optional definition with a drawing of its own, which scripts fill through graphics().
class ShapeObject : public DisplayObject {
 public:
  // def may be null for a shape made by a script (new Shape()).
  explicit ShapeObject(const swf::ShapeDef* def) : DisplayObject(ObjectKind::Shape), def_(def) {}
  const swf::ShapeDef* definition() const { return def_; }
  // Invalidates on access, before the caller draws, so a caller that keeps the reference and draws
  // later gets no further invalidation from here.
  Graphics& graphics() { invalidate(); return graphics_; }
  swf::Rect bounds() const override;
  bool hit_test(Point local) const override;
  void draw(DrawContext& ctx) const override;

 private:
  // Not owned, so a non-null definition must outlive the object.
  const swf::ShapeDef* def_;
  Graphics graphics_;
};

// Holds both the definition and the blend for the present ratio; set_ratio is what keeps the two
// in step.
class MorphObject : public DisplayObject {
 public:
  explicit MorphObject(const swf::MorphShapeDef& def);
  void set_ratio(uint16_t ratio) override;
  swf::Rect bounds() const override;
  bool hit_test(Point local) const override;
  void draw(DrawContext& ctx) const override;

 private:
  // Held by reference and read again on each ratio change, so it has to outlive this object.
  const swf::MorphShapeDef& def_;
  render::VectorShape current_;
};

class BitmapObject : public DisplayObject {
 public:
  explicit BitmapObject(std::shared_ptr<const media::Bitmap> bitmap)
      : DisplayObject(ObjectKind::Bitmap), bitmap_(std::move(bitmap)) {}
  void set_bitmap(std::shared_ptr<const media::Bitmap> b) { bitmap_ = std::move(b); invalidate(); }
  bool smoothing = false;
  swf::Rect bounds() const override;
  void draw(DrawContext& ctx) const override;

 private:
  // Shared ownership keeps the picture alive while the object holds it, even after the loader has
  // dropped its result.
  std::shared_ptr<const media::Bitmap> bitmap_;
};

class StaticTextObject : public DisplayObject {
 public:
  explicit StaticTextObject(const swf::TextDef& def) : DisplayObject(ObjectKind::StaticText), def_(def) {}
  const swf::TextDef& definition() const { return def_; }
  swf::Rect bounds() const override { return def_.bounds; }
  void draw(DrawContext& ctx) const override;

 private:
  // A reference, not a copy: bounds() reads it on every call, so the definition must outlive the
  // object.
  const swf::TextDef& def_;
};

}  // namespace brelvin::display
