#include "catalogue/catalogue.h"

#include <brotli/decode.h>

#include <cstring>

namespace vantreo::catalogue {

std::uint64_t fnv1a_64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

const Entry* Catalogue::find(std::string_view key) const {
  if (table_.slot_count == 0) return nullptr;
  const std::size_t mask = table_.slot_count - 1;
  for (std::size_t probe = 0, slot = fnv1a_64(key) & mask; probe < table_.slot_count;
       ++probe, slot = (slot + 1) & mask) {
    const std::int32_t index = table_.slots[slot];
    if (index < 0) return nullptr;
    const Entry& entry = table_.entries[index];
    if (std::string_view(entry.key, entry.key_size) == key) return &entry;
  }
  return nullptr;
}

Decompressed Catalogue::decompress(const Entry& entry) {
  Decompressed out;
  out.bytes.resize(entry.file_size);
  std::size_t decoded_size = entry.file_size;
  // One shot into a buffer of the recorded size: a stream that wants more
  // room, or ends early, is as damaged as one that fails to decode.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      entry.data_size, entry.data, &decoded_size, out.bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.file_size) {
    out.bytes.clear();
    out.error = "catalogue entry " + std::string(entry.key, entry.key_size) + " is damaged";
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace vantreo::catalogue
