// DEFLATE (RFC 1951) compression, raw or in a zlib wrapper (RFC 1950), for
// scripts that compress bytes (ByteArray.compress). One block over LZ77
// matches, with Huffman codes fitted to them (the fixed codes when the input
// is too short for a code table to pay).
#pragma once
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace brelvin {

std::vector<uint8_t> raw_deflate(ByteSpan input);
std::vector<uint8_t> zlib_deflate(ByteSpan input);

}  // namespace brelvin
