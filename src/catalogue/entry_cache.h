// Recently served large entries, kept decompressed so that a page loaded again
// (the converter core above all) costs no second pass through the decoder.
// Bounded by the bytes it holds, least recently used out first; safe to share
// between threads. A response holds its bytes through a shared pointer, so an
// entry pushed out while it is being sent stays alive until the send ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"

namespace vantreo::catalogue {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class EntryCache {
 public:
  // Entries whose files are smaller than `min_file_size` decompress quickly
  // and are not kept; neither is one larger than `capacity` bytes.
  EntryCache(std::size_t capacity, std::size_t min_file_size);

  // The entry's file, from the cache or decompressed (and kept); nullptr with
  // `error` set when its block is damaged.
  SharedBytes file(const Entry& entry, std::string& error);

  // How many times an entry has been decompressed through this cache.
  std::size_t decompressions() const;
  std::size_t held_bytes() const;

 private:
  struct Held {
    const unsigned char* block;
    SharedBytes bytes;
  };
  const std::size_t capacity_;
  const std::size_t min_file_size_;
  mutable std::mutex mutex_;
  std::list<Held> recent_;  // most recently used first
  // Keyed by the compressed block, which identical files share.
  std::unordered_map<const unsigned char*, std::list<Held>::iterator> by_block_;
  std::size_t held_bytes_ = 0;
  std::size_t decompressions_ = 0;
};

// The cache the page server and the host serve the compiled catalogue through.
EntryCache& compiled_cache();

}  // namespace vantreo::catalogue
