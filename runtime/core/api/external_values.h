// The byte form in which external-interface values cross between the page
// and the module: per value a kind byte, then for numbers 8 bytes (little
// endian double), for booleans 1 byte, for strings a u32 length and UTF-8.
#pragma once
#include <string>
#include <vector>

#include "base/bytes.h"
#include "display/script_host.h"

namespace brelvin::api {

std::string encode_values(const std::vector<display::ExternalValue>& values);
// False when the bytes are malformed (values read so far are kept).
bool decode_values(ByteSpan bytes, std::vector<display::ExternalValue>& out);

}  // namespace brelvin::api
