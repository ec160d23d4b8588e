/*
 * Serves decompressed files from a list ordered by last use, with a map from compressed block to
 * list node for the lookup. A request for a file worth keeping checks under the lock, decodes
 * without it, then locks again to store the result. The list, the map and held_bytes_ change
 * together under mutex_, so they describe the same set of files.
 */
#include "catalogue/entry_cache.h"

#include <utility>

namespace vantreo::catalogue {

EntryCache::EntryCache(std::size_t capacity, std::size_t min_file_size)
    : capacity_(capacity), min_file_size_(min_file_size) {}

SharedBytes EntryCache::file(const Entry& entry, std::string& error) {
  const bool keep = entry.file_size >= min_file_size_ && entry.file_size <= capacity_;
  if (keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = by_block_.find(entry.data); found != by_block_.end()) {
      // splice relinks the node without moving it, so the iterator stored in by_block_ stays
      // valid.
      recent_.splice(recent_.begin(), recent_, found->second);
      return found->second->bytes;
    }
  }
  // Decoded outside the lock: other threads keep being served meanwhile. Two
  // first requests at once may both decode; the second result is dropped.
  Decompressed decoded = Catalogue::decompress(entry);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++decompressions_;
  }
  if (!decoded.ok) {
    error = std::move(decoded.error);
    return nullptr;
  }
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded.bytes));
  if (!keep) return bytes;
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto found = by_block_.find(entry.data); found != by_block_.end()) return found->second->bytes;
  // Ends at the latest when the list is empty, since keep means the file alone fits in capacity_.
  // With a capacity of 64, 50 held and 20 arriving, the least recently used file leaves first.
  while (held_bytes_ + bytes->size() > capacity_) {
    held_bytes_ -= recent_.back().bytes->size();
    by_block_.erase(recent_.back().block);
    recent_.pop_back();
  }
  recent_.push_front(Held{entry.data, bytes});
  by_block_.emplace(entry.data, recent_.begin());
  held_bytes_ += bytes->size();
  return bytes;
}

std::size_t EntryCache::decompressions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decompressions_;
}

std::size_t EntryCache::held_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_bytes_;
}

}  // namespace vantreo::catalogue
