/*
 * Reads a file in 64 KB pieces, appending to whatever the caller's vector already holds; bytes
 * read before an error stay in it.
 */
#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brelvin::tools {

bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread gives 0 at the end and on an error alike; ferror tells them apart while the file is
  // still open.
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) error = path + ": read error";
  return !failed;
}

}  // namespace brelvin::tools
