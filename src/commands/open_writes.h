// The writes that stay open between page commands: a large file arrives in
// pieces, each its own command, and is renamed into place only when the last
// one is in. Each open write is known by a handle text, random so that only
// the page that opened the write can name it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/atomic_file.h"

namespace vantreo::commands {

struct OpenWrite {
  std::mutex mutex;  // one piece at a time, even if the page sends two at once
  AtomicFile file;
};

class OpenWrites {
 public:
  // A page that reloads halfway leaves its writes open; the bound keeps such
  // leftovers from piling up. Their temporary files go when the host ends.
  static constexpr std::size_t kMaxOpen = 16;

  // The new write's handle, or nothing when kMaxOpen are open.
  std::optional<std::string> add(AtomicFile file);
  std::shared_ptr<OpenWrite> find(const std::string& handle);
  // Finds the write and forgets its handle.
  std::shared_ptr<OpenWrite> take(const std::string& handle);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<OpenWrite>> writes_;
};

// The host's one table.
OpenWrites& open_writes();

}  // namespace vantreo::commands
