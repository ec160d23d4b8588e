// libFuzzer entry: any bytes to the JPEG decoder (no separate tables).
#include <cstddef>
#include <cstdint>

#include "media/jpeg.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_picture(brelvin::media::decode_jpeg({}, {data, size}));
  return 0;
}
