#include "commands/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "commands/result.h"

namespace vantreo::commands {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed; the path itself
// when it does not exist yet.
std::string resolved_target(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A new file gets the permissions an ordinary create would give it; a
// replaced one keeps its own.
mode_t mode_for(const struct stat* existing) {
  static const mode_t mask = current_umask();
  return existing != nullptr ? existing->st_mode & 07777 : 0666 & ~mask;
}

int sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;  // some file systems cannot sync folders
  ::close(fd);
  return error;
}

}  // namespace

AtomicFile::~AtomicFile() { abandon(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
  }
  return *this;
}

int AtomicFile::open(const std::string& path) {
  abandon();
  target_ = resolved_target(path);
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  // Renaming over a device or a pipe would replace the node itself.
  if (exists && !S_ISREG(existing.st_mode)) return kNotRegularFile;
  const std::size_t slash = target_.rfind('/');
  // Shortened so that the temporary name stays within the name length limit.
  const std::string name = (slash == std::string::npos ? target_ : target_.substr(slash + 1)).substr(0, 200);
  std::string pattern = folder_of(target_) + "/." + name + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  temporary_ = pattern;
  if (::fchmod(fd_, mode_for(exists ? &existing : nullptr)) != 0) return fail(errno);
  return 0;
}

int AtomicFile::append(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) return EBADF;
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(written < 0 ? errno : EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int AtomicFile::commit() {
  if (fd_ < 0) return EBADF;
  if (::fsync(fd_) != 0) return fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  // The rename itself is on the disk only once the folder is.
  return sync_folder(folder_of(target_));
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

int AtomicFile::fail(int error) {
  abandon();
  return error;
}

int replace_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  AtomicFile file;
  if (int error = file.open(path)) return error;
  if (int error = file.append(data, size)) return error;
  return file.commit();
}

}  // namespace vantreo::commands
