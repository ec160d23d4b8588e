/*
 * Builds a whole PNG in memory and writes it with a single fwrite. write_png turns the pixels into
 * filtered rows, deflates them with zlib and has chunk wrap the header, the data and the end
 * marker in that order, with put32 supplying PNG's big-endian integers.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace brelvin::tools {
namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum starts at the type and runs through the data; the length field before start stays
  // out of it, as PNG requires.
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(width * 4 + 1) * height);
  for (int y = 0; y < height; ++y) {
    // Each row opens with its filter type; 0 means the bytes are stored unfiltered.
    raw.push_back(0);
    const uint8_t* p = rgba + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, p += 4) {
      uint8_t a = p[3];
      // Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 would divide by zero, so it
      // gives black, and min catches a colour larger than its alpha.
      for (int c = 0; c < 3; ++c) raw.push_back(a ? uint8_t(std::min(255, p[c] * 255 / a)) : 0);
      raw.push_back(a);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6) != Z_OK) {
    error = "compression failed";
    return false;
  }
  z.resize(size);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(width));
  put32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    if (f) std::fclose(f);
    error = "cannot write " + path;
    return false;
  }
  return std::fclose(f) == 0;
}

}  // namespace brelvin::tools
