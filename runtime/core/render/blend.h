// Blend modes pixel by pixel, on premultiplied RGBA.
#pragma once
#include <cstdint>

#include "render/canvas.h"

namespace brelvin::render {

// src combined with dst in a mode that works on colours (not Alpha or
// Erase, which the canvas does itself).
uint32_t blend_pixel(Canvas::Blend mode, uint32_t src, uint32_t dst);

}  // namespace brelvin::render
