// Test-side helper: the DoABC blocks and SymbolClass entries of a SWF file,
// enough to run haxe-made movies on the script machine alone.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace avm2_test {

// A non-empty error means the header could not be read. A damaged tag list sets no error: the
// blocks and symbols found before the damage are kept.
struct SwfScripts {
  std::vector<std::vector<uint8_t>> abc_blocks;
  std::vector<std::pair<uint16_t, std::string>> symbols;
  uint16_t frame_count = 0;
  double frame_rate = 0;
  int width = 0, height = 0;  // pixels
  std::string error;
};

// A file that cannot be opened gives an empty vector, which swf_scripts then reports as "too
// short".
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline SwfScripts swf_scripts(const std::vector<uint8_t>& file) {
  SwfScripts out;
  if (file.size() < 8) { out.error = "too short"; return out; }
  // Little-endian length of the whole file once unpacked, its 8-byte header included. The top byte
  // is widened first because shifting it as an int could reach the sign bit.
  uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
  std::vector<uint8_t> body;
  if (file[0] == 'F') {
    body.assign(file.begin() + 8, file.end());
  } else if (file[0] == 'C') {
    // The lower bound keeps length - 8 from wrapping, and the upper one caps the allocation at 256
    // MiB.
    if (length < 8 || length > (1u << 28)) { out.error = "bad length"; return out; }
    body.resize(length - 8);
    uLongf n = body.size();
    int rc = uncompress(body.data(), &n, file.data() + 8, file.size() - 8);
    // Z_BUF_ERROR means the data outgrew the stated length; what did fit is kept and n says how
    // much that is.
    if (rc != Z_OK && rc != Z_BUF_ERROR) { out.error = "inflate failed"; return out; }
    body.resize(n);
  } else {
    out.error = "not an uncompressed or zlib SWF";
    return out;
  }
  if (body.empty()) { out.error = "empty"; return out; }
  size_t nbits = body[0] >> 3;
  // Five bits of width, then four fields of nbits each, rounded up to whole bytes: nbits = 15
  // gives 65 bits, so 9 bytes.
  size_t rect_bytes = (5 + 4 * nbits + 7) / 8;
  // Reads a signed field, highest bit first. With count = 4, the bits 1111 read as 15 and become
  // 15 - 16 = -1. It checks no bounds, so the size test below must come before the first call.
  auto bits = [&](size_t at, size_t count) {
    int64_t v = 0;
    for (size_t i = 0; i < count; ++i) {
      size_t bit = at + i;
      v = (v << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1);
    }
    if (v & (int64_t(1) << (count - 1))) v -= int64_t(1) << count;
    return v;
  };
  if (body.size() < rect_bytes + 4) { out.error = "truncated header"; return out; }
  // The fields come as x min, x max, y min, y max in twentieths of a pixel: 0 to 11000 is 550
  // pixels.
  out.width = static_cast<int>((bits(5 + nbits, nbits) - bits(5, nbits)) / 20);
  out.height = static_cast<int>((bits(5 + 3 * nbits, nbits) - bits(5 + 2 * nbits, nbits)) / 20);
  size_t p = rect_bytes;
  // Fixed point with the fraction in the first byte: 0x80, 0x18 is 24.5.
  out.frame_rate = body[p + 1] + body[p] / 256.0;
  out.frame_count = static_cast<uint16_t>(body[p + 2] | body[p + 3] << 8);
  p += 4;
  while (p + 2 <= body.size()) {
    // The upper ten bits are the tag code and the lower six its length; 0x3F there means a 32-bit
    // length follows.
    uint16_t code_len = static_cast<uint16_t>(body[p] | body[p + 1] << 8);
    p += 2;
    uint32_t len = code_len & 0x3F;
    uint16_t code = code_len >> 6;
    if (len == 0x3F) {
      if (p + 4 > body.size()) break;
      len = body[p] | body[p + 1] << 8 | body[p + 2] << 16 | static_cast<uint32_t>(body[p + 3]) << 24;
      p += 4;
    }
    // Compared with what is left, since p + len might overflow.
    if (len > body.size() - p) break;
    const uint8_t* t = body.data() + p;
    if (code == 82 && len >= 4) {
      // Skips four bytes of flags and then the name up to its zero byte; the ABC data starts after
      // that. Without a terminator the tag is ignored.
      size_t q = 4;
      while (q < len && t[q]) ++q;
      if (q < len) out.abc_blocks.emplace_back(t + q + 1, t + len);
    } else if (code == 72) {
      out.abc_blocks.emplace_back(t, t + len);
    } else if (code == 76 && len >= 2) {
      // The count n is only a claim, so the loop also stops when the tag's bytes run out.
      size_t n = t[0] | t[1] << 8, q = 2;
      for (size_t i = 0; i < n && q + 2 < len; ++i) {
        uint16_t id = static_cast<uint16_t>(t[q] | t[q + 1] << 8);
        q += 2;
        size_t s = q;
        while (q < len && t[q]) ++q;
        out.symbols.emplace_back(id, std::string(reinterpret_cast<const char*>(t + s), q - s));
        ++q;
      }
    } else if (code == 0) {
      break;
    }
    p += len;
  }
  return out;
}

}  // namespace avm2_test
