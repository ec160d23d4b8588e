// PNG files of rendered frames (native tools and tests only).
#pragma once
#include <cstdint>
#include <string>

namespace brelvin::tools {

// rgba: width*height*4 bytes, premultiplied; written un-premultiplied.
bool write_png(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);

}  // namespace brelvin::tools
