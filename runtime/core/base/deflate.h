// DEFLATE (RFC 1951) compression, raw or in a zlib wrapper (RFC 1950), for
// scripts that compress bytes (ByteArray.compress). One block of fixed
// Huffman codes over LZ77 matches: smaller than stored blocks for anything
// repetitive, and simple enough to check by eye.
#pragma once
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace brelvin {

std::vector<uint8_t> raw_deflate(ByteSpan input);
std::vector<uint8_t> zlib_deflate(ByteSpan input);

}  // namespace brelvin
