// Drawing and hit testing of every kind of display object.
#include <cmath>

#include "display/button.h"
#include "display/draw_context.h"
#include "display/draw_group.h"
#include "display/edit_text.h"
#include "display/leaf_objects.h"
#include "display/movie_clip.h"
#include "display/stage.h"
#include "display/device_font.h"
#include "render/hit_test.h"

namespace brelvin::display {

void DrawContext::draw_shape(const DisplayObject& obj, const render::VectorShape& shape) {
  if (shape.layers.empty()) return;
  if (collect) {
    IRect b = render::Renderer::device_bounds(shape, matrix, stage_scale_);
    collect->push_back({&obj, obj.version(), matrix, cxform, mask_level, b});
    return;
  }
  if (renderer_) renderer_->draw(shape, matrix, cxform, stage_scale_);
}

namespace {

void draw_object(DrawContext& ctx, const DisplayObject& obj) {
  // Hidden objects end here, before their matrix or group is looked at, so nothing below them is
  // drawn or collected either.
  if (!obj.visible()) return;
  // Must come before the context is changed: draw_group applies the object's matrix and colour
  // itself, and doing it here too would apply them twice.
  if (obj.draws_as_group()) {
    draw_group(ctx, obj);
    return;
  }
  Matrix saved_m = ctx.matrix;
  ColorTransform saved_cx = ctx.cxform;
  ctx.matrix = ctx.matrix * obj.matrix();
  ctx.cxform = ctx.cxform * obj.color_transform();
  draw_content(ctx, obj);
  ctx.matrix = saved_m;
  ctx.cxform = saved_cx;
}

// Draws list[i..] while depths stay at or below limit; returns the next index.
template <typename List>
size_t draw_range(DrawContext& ctx, const List& list, size_t i, int limit) {
  // The list has to be in ascending depth order, since the first object past the limit ends the
  // range.
  while (i < list.size()) {
    const DisplayObject& obj = *list[i];
    if (obj.depth() > limit) break;
    if (obj.clip_depth() <= 0) {
      draw_object(ctx, obj);
      ++i;
      continue;
    }
    // A mask: build its coverage, draw the objects it masks under it. Masks
    // nested deeper than kMaxMaskNesting hide what they mask (each level
    // holds a plane the size of the canvas).
    constexpr int kMaxMaskNesting = 16;
    if (ctx.mask_level >= kMaxMaskNesting) {
      // Steps over the mask and the same objects the recursive call below would have consumed, so
      // drawing resumes at the same index as it would without the nesting limit.
      size_t j = i + 1;
      while (j < list.size() && list[j]->depth() <= std::min(limit, obj.clip_depth())) ++j;
      i = j;
      continue;
    }
    // Null while collecting, so the canvas is left alone; mask_level still rises and marks the
    // recorded items as masked.
    render::Canvas* canvas = ctx.renderer() && !ctx.collect ? &ctx.renderer()->canvas() : nullptr;
    ++ctx.mask_level;
    if (canvas) canvas->begin_mask();
    ColorTransform saved = ctx.cxform;
    ctx.cxform = ColorTransform{};  // a mask's colour does not matter, only its shape
    {
      Matrix saved_m = ctx.matrix;
      ctx.matrix = ctx.matrix * obj.matrix();
      // Calls draw directly instead of draw_object, so the mask's own visible flag, filters and
      // blend mode play no part. An invisible mask still masks.
      obj.draw(ctx);
      ctx.matrix = saved_m;
    }
    ctx.cxform = saved;
    if (canvas) canvas->end_mask();
    // A mask at depth 2 with clip depth 5, followed by objects at 3, 5 and 8, draws 3 and 5 in
    // this call and returns the index of 8, which then draws unmasked. Taking the smaller limit
    // keeps a nested mask from reaching past the range of the one around it.
    i = draw_range(ctx, list, i + 1, std::min(limit, obj.clip_depth()));
    // Popped after the masked objects are drawn, and in step with the begin_mask above; nested
    // masks have already popped theirs inside the recursion.
    if (canvas) canvas->pop_mask();
    --ctx.mask_level;
  }
  return i;
}

}  // namespace

// No depth exceeds INT32_MAX, so the outermost range runs to the end of the list and just the clip
// depths of masks narrow it.
template <typename List>
void draw_child_list(DrawContext& ctx, const List& list) {
  size_t i = 0;
  while (i < list.size()) i = draw_range(ctx, list, i, INT32_MAX);
}

// The clip's own drawing goes first and so lies beneath its children.
void MovieClip::draw(DrawContext& ctx) const {
  ctx.draw_shape(*this, graphics_.shape());
  draw_child_list(ctx, children_);
}

bool MovieClip::hit_test(Point local) const {
  if (render::shape_contains(graphics_.shape(), local)) return true;
  for (size_t i = children_.size(); i-- > 0;) {
    const DisplayObject& c = *children_[i];
    // Mask objects do not count as hits themselves, although they are in the child list.
    if (!c.visible() || c.clip_depth() > 0) continue;
    Matrix inv;
    // The point has to be carried into the child's space. A matrix without an inverse, such as one
    // with zero scale, leaves no area to hit, so the child is passed over.
    if (!c.matrix().invert(inv)) continue;
    if (c.hit_test(inv.apply(local))) return true;
  }
  return false;
}

void ShapeObject::draw(DrawContext& ctx) const {
  if (def_) ctx.draw_shape(*this, def_->shape);
  ctx.draw_shape(*this, graphics_.shape());
}

swf::Rect ShapeObject::bounds() const {
  swf::Rect g = graphics_.bounds();
  if (!def_) return g;
  // An empty rectangle must stay out of the min and max below, or its coordinates would stretch
  // the union to a place where nothing is drawn.
  if (g.empty()) return def_->bounds;
  swf::Rect b = def_->bounds;
  return {std::min(b.x_min, g.x_min), std::max(b.x_max, g.x_max), std::min(b.y_min, g.y_min),
          std::max(b.y_max, g.y_max)};
}

bool ShapeObject::hit_test(Point local) const {
  return (def_ && render::shape_contains(def_->shape, local)) || render::shape_contains(graphics_.shape(), local);
}

void MorphObject::draw(DrawContext& ctx) const { ctx.draw_shape(*this, current_); }
bool MorphObject::hit_test(Point local) const { return render::shape_contains(current_, local); }

swf::Rect BitmapObject::bounds() const {
  if (!bitmap_) return {};
  // Twips, 20 to a pixel, in the order x_min, x_max, y_min, y_max: a 50 by 30 bitmap gives {0,
  // 1000, 0, 600}.
  return {0, bitmap_->width() * 20, 0, bitmap_->height() * 20};
}

// The bitmap must be non-null with non-zero sides, because its size is a divisor below;
// BitmapObject::draw checks this before calling.
void DrawContext::draw_bitmap(const DisplayObject& obj, std::shared_ptr<const media::Bitmap> bitmap, float width,
                              float height, bool smooth) {
  render::VectorShape shape;
  render::Layer layer;
  layer.paint.kind = render::Paint::Kind::Bitmap;
  // Maps bitmap pixels to twips: 50 pixels across 1000 twips gives a scale of 20. It has to be
  // worked out before the pointer is moved into the paint.
  layer.paint.matrix = Matrix::scale(width / bitmap->width(), height / bitmap->height());
  layer.paint.bitmap = std::move(bitmap);
  layer.paint.repeat = false;
  layer.paint.smooth = smooth;
  layer.path.move_to({0, 0});
  layer.path.line_to({width, 0});
  layer.path.line_to({width, height});
  layer.path.line_to({0, height});
  layer.path.line_to({0, 0});
  shape.layers.push_back(std::move(layer));
  draw_shape(obj, shape);
}

void BitmapObject::draw(DrawContext& ctx) const {
  if (!bitmap_ || bitmap_->empty()) return;
  ctx.draw_bitmap(*this, bitmap_, float(bitmap_->width() * 20), float(bitmap_->height() * 20), smoothing);
}

// Glyphs come from the run's font; a font that carries no outlines (a
// device font named by DefineFontInfo) is drawn with the system's fonts by
// character code (the bundled font where the system has none).
void StaticTextObject::draw(DrawContext& ctx) const {
  Stage* stage = this->stage();
  // Fonts are found by id through the stage's movie, so a text off the stage draws nothing.
  if (!stage) return;
  Matrix saved = ctx.matrix;
  Matrix text_space = ctx.matrix * def_.matrix;
  const swf::FontDef& device = device_font();
  for (const swf::TextRun& run : def_.runs) {
    const swf::Definition* d = stage->movie().find(run.font_id);
    if (!d || d->kind != swf::DefKind::Font) continue;
    const auto& font = static_cast<const swf::FontDef&>(*d);
    float x = run.x;
    for (const swf::TextGlyph& g : run.glyphs) {
      const render::Path* path = nullptr;
      // Set afresh for each glyph, because the bundled font below replaces it with its own em
      // size.
      float em = font.em_size;
      if (g.index < font.glyphs.size()) {
        const swf::Glyph& glyph = font.glyphs[g.index];
        if (!glyph.path.empty()) {
          path = &glyph.path;
        } else if (have_device_fonts()) {
          draw_device_glyph(ctx, text_space * Matrix::translate(x, run.y), device_face(font.name, font.bold, font.italic),
                            glyph.code, run.height, run.color, *this);
        } else if (int k = device.glyph_for_code(glyph.code); k >= 0) {
          path = &device.glyphs[size_t(k)].path;
          em = device.em_size;
        }
      }
      if (path && !path->empty()) {
        render::VectorShape shape;
        render::Layer layer;
        layer.paint.color = run.color;
        layer.path = *path;
        shape.layers.push_back(std::move(layer));
        float scale = run.height / em;
        // Built from text_space each time, so glyph matrices do not pile up. The rightmost factor
        // applies first: the outline is scaled from em units to the run's height, then moved to
        // its place.
        ctx.matrix = text_space * Matrix::translate(x, run.y) * Matrix::scale(scale, scale);
        ctx.draw_shape(*this, shape);
      }
      // Applied even when nothing was drawn, so a missing glyph leaves a gap and the rest of the
      // run keeps its place.
      x += float(g.advance);
    }
  }
  ctx.matrix = saved;
}

void Button::draw(DrawContext& ctx) const { draw_child_list(ctx, children_); }

bool Button::hit_test(Point local) const {
  // A hit area, if there is one, replaces the visible children entirely; it is not added to them.
  const auto& list = hit_area_.empty() ? children_ : hit_area_;
  for (const auto& c : list) {
    Matrix inv;
    if (c->matrix().invert(inv) && c->hit_test(inv.apply(local))) return true;
  }
  return false;
}

swf::Rect Button::bounds() const {
  swf::Rect r;
  bool any = false;
  for (const auto& c : children_) {
    swf::Rect b = c->bounds_in_parent();
    if (b.empty()) continue;
    // The first non-empty child seeds the result, so the default rectangle does not take part in
    // the union. With no such child the default is returned.
    if (!any) r = b, any = true;
    r = {std::min(r.x_min, b.x_min), std::max(r.x_max, b.x_max), std::min(r.y_min, b.y_min), std::max(r.y_max, b.y_max)};
  }
  return r;
}

}  // namespace brelvin::display
