/*
 * Opens a path, checks through the descriptor that it is a regular file within the limit, and
 * reads it to the end; a failure comes back as a code with the caller's string emptied.
 */
#include "commands/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "commands/result.h"

namespace vantreo::commands {
namespace {

int read_open_file(int fd, std::size_t limit, std::string& bytes) {
  struct stat status {};
  // Asks about the file already open, so a path renamed in between cannot swap another file in
  // after the check.
  if (::fstat(fd, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return kNotRegularFile;
  if (static_cast<std::size_t>(status.st_size) > limit) return kFileTooLarge;
  // One byte more than the size the file has now shows whether it grew.
  bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    // A full buffer means the file grew. With a limit of 4096, a 4096-byte file gets room for 4097
    // bytes, and filling them all proves it too large.
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return kFileTooLarge;
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return kFileTooLarge;
  bytes.resize(filled);
  return 0;
}

}  // namespace

int read_regular_file(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK: opening a pipe without a writer would otherwise wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  const int error = read_open_file(fd, limit, bytes);
  ::close(fd);
  if (error != 0) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  return error;
}

}  // namespace vantreo::commands
