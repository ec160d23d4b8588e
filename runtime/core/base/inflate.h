// DEFLATE (RFC 1951) inside a zlib wrapper (RFC 1950): compressed movies,
// lossless bitmaps and JPEG alpha planes. Written here because the WebAssembly
// build has no system zlib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace brelvin {

struct InflateResult {
  std::vector<uint8_t> bytes;
  bool complete = false;  // false: the stream was cut short or damaged
  std::string error;
};

// Decodes at most max_output bytes. A damaged stream keeps what was decoded
// before the damage, so a movie cut short still plays its first frames.
InflateResult zlib_inflate(ByteSpan input, size_t max_output);
InflateResult raw_inflate(ByteSpan input, size_t max_output);

}  // namespace brelvin
