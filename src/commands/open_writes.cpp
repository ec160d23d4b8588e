#include "commands/open_writes.h"

#include <utility>

namespace vantreo::commands {

std::optional<std::string> OpenWrites::add(AtomicFile file) {
  std::lock_guard lock(mutex_);
  if (writes_.size() >= kMaxOpen) return std::nullopt;
  const std::string handle = std::to_string(next_++);
  auto write = std::make_shared<OpenWrite>();
  write->file = std::move(file);
  writes_.emplace(handle, std::move(write));
  return handle;
}

std::shared_ptr<OpenWrite> OpenWrites::find(const std::string& handle) {
  std::lock_guard lock(mutex_);
  const auto found = writes_.find(handle);
  return found == writes_.end() ? nullptr : found->second;
}

std::shared_ptr<OpenWrite> OpenWrites::take(const std::string& handle) {
  std::lock_guard lock(mutex_);
  const auto found = writes_.find(handle);
  if (found == writes_.end()) return nullptr;
  auto write = std::move(found->second);
  writes_.erase(found);
  return write;
}

OpenWrites& open_writes() {
  static OpenWrites table;
  return table;
}

}  // namespace vantreo::commands
