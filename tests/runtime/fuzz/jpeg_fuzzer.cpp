// libFuzzer entry: any bytes to the JPEG decoder (no separate tables). A decoded picture has a
// size within the decoders' pixel limit; a refusal carries its reason.
#include <cstddef>
#include <cstdint>

#include "media/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = brelvin::media::decode_jpeg({}, {data, size});
  if (result.bitmap) {
    const brelvin::media::Bitmap& b = *result.bitmap;
    if (b.empty() || uint64_t(b.width()) * b.height() > brelvin::media::Bitmap::kMaxPixels) __builtin_trap();
  } else if (result.error.empty()) {
    __builtin_trap();
  }
  return 0;
}
