// libFuzzer entry: any bytes to the PNG decoder.
#include <cstddef>
#include <cstdint>

#include "media/png.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_picture(brelvin::media::decode_png({data, size}));
  return 0;
}
