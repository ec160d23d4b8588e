// Strokes become filled outlines: a quad per segment, joins and caps as small
// polygons, all wound the same way so a non-zero fill unites them.
#pragma once
#include "render/edges.h"
#include "render/vector_shape.h"

namespace brelvin::render {

// width_px: the stroke's width in device pixels, already scaled as the style
// asks (at least one pixel).
void stroke_path(const Path& path, const Matrix& to_device, const StrokeStyle& style, float width_px,
                 EdgeBuilder& out);

// The device width of a style under a matrix (shape twips to device pixels).
float stroke_width_px(const StrokeStyle& style, const Matrix& to_device, float stage_scale);

}  // namespace brelvin::render
