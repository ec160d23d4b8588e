// Box blur: each pass averages every sample with its neighbours over a box
// `size` samples wide (a fractional size weighs the two outermost samples by
// the fraction), first along rows, then along columns. Samples outside the
// plane read as `outside`.
#pragma once
#include <cstdint>

namespace brelvin::render {

// A plane of `channels` interleaved bytes per sample (1 or 4).
void box_blur(uint8_t* plane, int width, int height, int channels, float size_x, float size_y, int passes,
              uint8_t outside = 0);

// How many samples one pass of a box of that size reaches on each side.
int box_reach(float size);

}  // namespace brelvin::render
