// Objects drawn offscreen as groups of their own (filters, blend modes,
// cacheAsBitmap): the picture is made, filtered, then combined as a whole.
#pragma once
#include "display/draw_context.h"

namespace brelvin::display {

// What the object itself draws (its opaque background first), in the
// context's current space.
void draw_content(DrawContext& ctx, const DisplayObject& obj);
// The object (ctx.matrix and ctx.cxform still those of its parent).
void draw_group(DrawContext& ctx, const DisplayObject& obj);

}  // namespace brelvin::display
