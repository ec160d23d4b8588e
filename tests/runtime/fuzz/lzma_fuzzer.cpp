// libFuzzer entry: the first five bytes as the LZMA properties, the rest as
// the stream. The output never exceeds the expected size.
#include <cstddef>
#include <cstdint>

#include "base/lzma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  constexpr size_t kExpected = 1 << 20;
  brelvin::LzmaResult r = brelvin::lzma_decode({data, 5}, {data + 5, size - 5}, kExpected);
  if (r.bytes.size() > kExpected) __builtin_trap();
  return 0;
}
