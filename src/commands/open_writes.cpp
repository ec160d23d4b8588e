/*
 * Keeps the table of unfinished writes, from random handle to shared OpenWrite, under one mutex;
 * find leaves an entry in place, while take removes it and hands it over.
 */
#include "commands/open_writes.h"

#include <cstdio>
#include <random>
#include <utility>

namespace vantreo::commands {
namespace {

// 128 random bits as hex.
std::string random_handle() {
  std::random_device source;
  std::string handle;
  for (int i = 0; i < 4; ++i) {
    char word[9];
    // Zero padding keeps every word at eight digits, so 255 gives 000000ff and a handle has 32
    // characters.
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(source()));
    handle += word;
  }
  return handle;
}

}  // namespace

std::optional<std::string> OpenWrites::add(AtomicFile file) {
  std::lock_guard lock(mutex_);
  // Counted and inserted under one lock, so two opens at once cannot both take the last place.
  if (writes_.size() >= kMaxOpen) return std::nullopt;
  const std::string handle = random_handle();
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
