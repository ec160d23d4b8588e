/*
 * Builds the whole PNG in memory and writes it with one call: the rows are gathered in raw, zlib
 * packs them, and chunk() frames each section with its length and checksum.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace brelvin::avm1::test {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, so start is taken after the
  // length has been written.
  uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* pixels, int width, int height) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(width * 4 + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
      uint8_t a = p[3];
      // Undoes the premultiplication, rounding down: 64 at alpha 128 gives 64 * 255 / 128 = 127.
      // Zero alpha gives black instead of dividing by zero, and min keeps a colour above its alpha
      // from wrapping.
      for (int c = 0; c < 3; ++c) raw.push_back(a ? uint8_t(std::min(255, p[c] * 255 / a)) : 0);
      raw.push_back(a);
    }
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), uLong(raw.size())) != Z_OK) return false;
  packed.resize(packed_size);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(width));
  put32(ihdr, uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closes the file even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace brelvin::avm1::test
