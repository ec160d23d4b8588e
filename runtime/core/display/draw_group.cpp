#include "display/draw_group.h"

#include <algorithm>

#include "display/display_object.h"

namespace brelvin::display {
namespace {

using Blend = render::Canvas::Blend;

// Each open group holds a picture the size of the canvas.
constexpr int kMaxGroupNesting = 16;

Blend group_blend(swf::BlendMode mode) {
  switch (mode) {
    case swf::BlendMode::Multiply: return Blend::Multiply;
    case swf::BlendMode::Screen: return Blend::Screen;
    case swf::BlendMode::Lighten: return Blend::Lighten;
    case swf::BlendMode::Darken: return Blend::Darken;
    case swf::BlendMode::Difference: return Blend::Difference;
    case swf::BlendMode::Add: return Blend::Add;
    case swf::BlendMode::Subtract: return Blend::Subtract;
    case swf::BlendMode::Invert: return Blend::Invert;
    case swf::BlendMode::Alpha: return Blend::Alpha;
    case swf::BlendMode::Erase: return Blend::Erase;
    case swf::BlendMode::Overlay: return Blend::Overlay;
    case swf::BlendMode::Hardlight: return Blend::Hardlight;
    default: return Blend::Normal;  // Normal and Layer
  }
}

// r with margins added on each side (by.x0 to the left …).
IRect grown(const IRect& r, const IRect& by) { return {r.x0 - by.x0, r.y0 - by.y0, r.x1 + by.x1, r.y1 + by.y1}; }

// Device bounds of everything the object draws, its own groups' reach
// included.
IRect content_bounds(const DrawContext& ctx, const DisplayObject& obj, std::vector<DrawnItem>& items) {
  DrawContext probe(nullptr, ctx.stage_scale());
  probe.matrix = ctx.matrix;
  probe.mask_level = ctx.mask_level;
  probe.collect = &items;
  draw_content(probe, obj);
  IRect r;
  for (const DrawnItem& it : items) r = r.united(it.bounds);
  return r;
}

// For the dirty area: what the group holds, each grown by the filters'
// reach (a change inside moves the effect around it too), then the group.
void collect_group(DrawContext& ctx, const DisplayObject& obj, const ColorTransform& cx, const IRect& reach) {
  std::vector<DrawnItem> items;
  IRect own = content_bounds(ctx, obj, items);
  for (DrawnItem& it : items) {
    it.bounds = grown(it.bounds, reach);
    ctx.collect->push_back(it);
  }
  if (!own.empty()) ctx.collect->push_back({&obj, obj.version(), ctx.matrix, cx, ctx.mask_level, grown(own, reach)});
}

void render_group(DrawContext& ctx, const DisplayObject& obj, const ColorTransform& cx, const IRect& reach) {
  render::Renderer& renderer = *ctx.renderer();
  const IRect clip = renderer.canvas().clip();
  Blend blend = group_blend(obj.blend_mode());
  // Alpha and Erase change the picture of the group around them; the
  // stage itself stays opaque.
  if ((blend == Blend::Alpha || blend == Blend::Erase) && renderer.canvas().group_depth() == 0) return;
  std::vector<DrawnItem> items;
  IRect own = content_bounds(ctx, obj, items);
  // Anti-aliased edges reach a pixel past the rounded bounds; pixels
  // further than the reach from the clip cannot change what it shows.
  IRect margins{reach.x0 + 2, reach.y0 + 2, reach.x1 + 2, reach.y1 + 2};
  IRect area = grown(own, margins).intersected(grown(clip, {reach.x1, reach.y1, reach.x0, reach.y0}));
  if (area.intersected(clip).empty()) return;
  renderer.begin_group(area);
  draw_content(ctx, obj);
  renderer.end_group(obj.filters(), cx, blend, own, ctx.stage_scale());
}

}  // namespace

void draw_content(DrawContext& ctx, const DisplayObject& obj) {
  if (const auto& color = obj.opaque_background()) {
    swf::Rect b = obj.bounds();
    if (!b.empty()) {
      render::VectorShape box;
      render::Layer layer;
      layer.paint.color = {color->r, color->g, color->b, 255};
      float x0 = float(b.x_min), y0 = float(b.y_min), x1 = float(b.x_max), y1 = float(b.y_max);
      layer.path.move_to({x0, y0});
      layer.path.line_to({x1, y0});
      layer.path.line_to({x1, y1});
      layer.path.line_to({x0, y1});
      layer.path.line_to({x0, y0});
      box.layers.push_back(std::move(layer));
      ctx.draw_shape(obj, box);
    }
  }
  obj.draw(ctx);
}

void draw_group(DrawContext& ctx, const DisplayObject& obj) {
  Matrix saved_m = ctx.matrix;
  ColorTransform saved_cx = ctx.cxform;
  ctx.matrix = ctx.matrix * obj.matrix();
  // The colour transform applies to the group's picture as a whole (after
  // its filters), so what is inside draws untransformed.
  ColorTransform cx = ctx.cxform * obj.color_transform();
  ctx.cxform = ColorTransform{};
  IRect reach = render::filter_reach(obj.filters(), ctx.stage_scale());
  if (ctx.collect) {
    collect_group(ctx, obj, cx, reach);
  } else if (ctx.renderer() && !ctx.renderer()->canvas().building_mask() &&
             ctx.renderer()->canvas().group_depth() < kMaxGroupNesting) {
    render_group(ctx, obj, cx, reach);
  } else {
    // A mask being built (only the shapes count), or groups nested past
    // the limit: drawn in place, unfiltered.
    ctx.cxform = cx;
    draw_content(ctx, obj);
  }
  ctx.matrix = saved_m;
  ctx.cxform = saved_cx;
}

}  // namespace brelvin::display
