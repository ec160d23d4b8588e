// libFuzzer entry: any bytes to the GIF decoder.
#include <cstddef>
#include <cstdint>

#include "media/gif.h"
#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_picture(brelvin::media::decode_gif({data, size}));
  return 0;
}
