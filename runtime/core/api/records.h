// How records for the page are written: little-endian numbers, byte strings
// with their u32 length first (read back by the page glue's DataView code).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace brelvin::api {

inline void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

inline void put_bytes(std::string& s, const void* p, size_t n) {
  put_u32(s, uint32_t(n));
  s.append(static_cast<const char*>(p), n);
}

inline void put_text(std::string& s, const std::string& t) { put_bytes(s, t.data(), t.size()); }

inline void put_f64(std::string& s, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  s.append(b, 8);
}

}  // namespace brelvin::api
