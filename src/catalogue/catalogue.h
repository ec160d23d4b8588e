// The asset catalogue: every page file, Brotli-compressed, in read-only data
// with a hash table made when the program is built. Nothing here indexes or
// copies the catalogue at run time; only a requested entry is decompressed,
// into a buffer of its own (kept a while for a large one: entry_cache.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantreo::catalogue {

struct Entry {
  const char* key;            // page-tree path beginning with "/"
  std::size_t key_size;
  const unsigned char* data;  // a complete Brotli stream
  std::size_t data_size;
  std::size_t file_size;      // size of the decompressed file
};

// What the generator emits: entries plus an open-addressing table of entry
// indexes (-1 for an empty slot), hashed with fnv1a_64 below.
struct Table {
  const Entry* entries;
  std::size_t entry_count;
  const std::int32_t* slots;
  std::size_t slot_count;  // a power of two
};

std::uint64_t fnv1a_64(std::string_view text);

struct Decompressed {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  std::string error;  // set when !ok
};

class Catalogue {
 public:
  explicit Catalogue(const Table& table) : table_(table) {}

  const Entry* find(std::string_view key) const;
  std::size_t size() const { return table_.entry_count; }
  const Entry& at(std::size_t index) const { return table_.entries[index]; }

  // Decompresses one entry; a damaged block is an error, never a crash.
  static Decompressed decompress(const Entry& entry);

 private:
  const Table& table_;
};

// The table the generator wrote for this executable's page tree.
const Table& compiled_table();
// The catalogue compiled into this executable.
const Catalogue& compiled();

}  // namespace vantreo::catalogue
