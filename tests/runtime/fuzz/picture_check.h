// What every picture decoder's fuzz entry checks: a decoded picture has a
// size within the decoders' pixel limit; a refusal carries its reason.
#pragma once
#include <cstdint>

#include "media/bitmap.h"

template <typename Result>
void check_picture(const Result& result) {
  if (result.bitmap) {
    const brelvin::media::Bitmap& b = *result.bitmap;
    if (b.empty() || uint64_t(b.width()) * b.height() > brelvin::media::Bitmap::kMaxPixels) __builtin_trap();
  } else if (result.error.empty()) {
    __builtin_trap();
  }
}
