// A minimal PNG writer (RGBA, no filtering) so corpus runs leave frames a
// person can look at.
#pragma once
#include <cstdint>
#include <string>

namespace brelvin::avm1::test {

// pixels: premultiplied RGBA rows; written unpremultiplied. False on I/O failure.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height);

}  // namespace brelvin::avm1::test
