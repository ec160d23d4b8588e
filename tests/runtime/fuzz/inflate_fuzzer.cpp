// libFuzzer entry: any bytes as a zlib stream and as a raw DEFLATE stream.
// The output never exceeds the limit asked for; a stream that is not
// complete says why.
#include <cstddef>
#include <cstdint>

#include "base/inflate.h"

namespace {
constexpr size_t kLimit = 1 << 20;

void check(const brelvin::InflateResult& r) {
  if (r.bytes.size() > kLimit) __builtin_trap();
  if (!r.complete && r.error.empty()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(brelvin::zlib_inflate({data, size}, kLimit));
  check(brelvin::raw_inflate({data, size}, kLimit));
  return 0;
}
