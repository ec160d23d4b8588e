// The 8x8 inverse DCT of the H.263 family (accurate to the IEEE 1180 limits):
// the integer LLM factorisation with 13-bit constants. With inputs in 12 bits
// no intermediate can overflow, whatever a damaged stream holds.
#pragma once
#include <cstdint>

namespace brelvin::media {

// coefficients in natural (row-major) order, each within -2048..2047 (the
// H.263 family clips dequantised values there), results written over them.
void inverse_dct(int32_t block[64]);

// Writes clamp(block) to dst, or clamp(dst + block) when adding.
void put_block(const int32_t block[64], uint8_t* dst, int stride);
void add_block(const int32_t block[64], uint8_t* dst, int stride);

}  // namespace brelvin::media
