// Reading a whole file that a user or a page named, which may turn out to be
// a folder, a pipe, a device or far larger than any file the commands expect.
#pragma once

#include <cstddef>
#include <string>

namespace vantreo::commands {

// Reads the regular file at `path` whole into `bytes`. Never blocks on a pipe
// or a device: they are refused before any read. Returns 0, a system error
// code (EISDIR for a folder), kNotRegularFile or kFileTooLarge (more than
// `limit` bytes, also when the file grows past it while being read).
int read_regular_file(const std::string& path, std::size_t limit, std::string& bytes);

}  // namespace vantreo::commands
