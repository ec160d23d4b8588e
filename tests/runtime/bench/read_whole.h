// A whole file into memory, for the benchmarks (native and WASI builds).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

inline bool read_whole(const char* path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}
