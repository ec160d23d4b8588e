// Whether a path names a regular file this user can read, found by opening it
// without blocking and asking the open descriptor what it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system.h"

namespace vantreo::platform {

FileCheckResult check_readable_file(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return {errno == EISDIR ? FileCheck::folder : FileCheck::unreadable, errno};
  struct stat info {};
  const bool known = ::fstat(descriptor, &info) == 0;
  const int error = known ? 0 : errno;
  ::close(descriptor);
  if (!known) return {FileCheck::unreadable, error};
  if (S_ISDIR(info.st_mode)) return {FileCheck::folder, 0};
  if (!S_ISREG(info.st_mode)) return {FileCheck::not_a_file, 0};
  return {FileCheck::readable, 0};
}

}  // namespace vantreo::platform
