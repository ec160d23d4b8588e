// LZMA decoder for ZWS movies (the LZMA format as its authors document it:
// range coder, literal/match/rep state machine). No encoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace brelvin {

struct LzmaResult {
  std::vector<uint8_t> bytes;
  bool complete = false;
  std::string error;
};

// properties: the 5-byte header (lc/lp/pb byte, dictionary size). Decodes until
// expected_size bytes, an end marker, or damage; never more than expected_size.
LzmaResult lzma_decode(ByteSpan properties, ByteSpan stream, size_t expected_size);

}  // namespace brelvin
