// UTF-8 as text fields keep it.
#pragma once
#include <cstdint>
#include <string>

namespace brelvin::display {

// Decodes one UTF-8 sequence at s[i] and moves past it; bad bytes come out
// as themselves (Latin-1), which is what old movies with 8-bit text mean.
inline uint32_t next_code(const std::string& s, size_t& i) {
  uint8_t c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  int extra = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
  if (!extra || i + size_t(extra) > s.size()) return c;
  uint32_t v = c & (0x3f >> extra);
  for (int k = 0; k < extra; ++k) {
    uint8_t b = uint8_t(s[i + size_t(k)]);
    if ((b & 0xc0) != 0x80) return c;
    v = v << 6 | (b & 0x3f);
  }
  i += size_t(extra);
  return v;
}

inline void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xc0 | code >> 6), out += char(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += char(0xe0 | code >> 12), out += char(0x80 | (code >> 6 & 0x3f)), out += char(0x80 | (code & 0x3f));
  } else if (code < 0x110000) {
    out += char(0xf0 | code >> 18), out += char(0x80 | (code >> 12 & 0x3f)), out += char(0x80 | (code >> 6 & 0x3f)),
        out += char(0x80 | (code & 0x3f));
  }
}

// UTF-16 units of one code point.
inline size_t utf16_units(uint32_t code) { return code >= 0x10000 ? 2 : 1; }

}  // namespace brelvin::display
