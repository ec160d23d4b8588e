// Replacing a file so that no failure loses it: the new content goes to a
// temporary file in the same folder, is flushed to the disk and then renamed
// over the target in one step. Until commit() succeeds the target keeps its
// old content, and the temporary file is removed on every failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantreo::commands {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts replacing `path` (a symbolic link is followed to the file it
  // names). Returns 0 or the error code (kNotRegularFile for a device or a
  // pipe); the target must be a regular file or not exist, and its folder
  // must exist.
  int open(const std::string& path);
  // Each returns 0 or the error code; after an error the file is abandoned.
  int append(const std::uint8_t* data, std::size_t size);
  int commit();
  // Removes the temporary file; the target is left as it was.
  void abandon();

 private:
  int fail(int error);

  int fd_ = -1;
  std::string target_;
  std::string temporary_;
};

// Replaces the whole content of `path` with `size` bytes; 0 or the error code.
int replace_file(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace vantreo::commands
