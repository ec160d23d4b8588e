#include "api/page_store.h"

#include <cstdlib>
#include <cstring>

// The page answers a read with memory it took from brelvin_alloc holding the
// length (u32) and the bytes, or 0 when nothing is stored; a write answers 1
// once the bytes are stored.
extern "C" __attribute__((import_module("brelvin"), import_name("store_read"))) uint32_t
brelvin_store_read(uint32_t handle, const char* key, uint32_t key_len);
extern "C" __attribute__((import_module("brelvin"), import_name("store_write"))) int
brelvin_store_write(uint32_t handle, const char* key, uint32_t key_len, const uint8_t* bytes, uint32_t len);
extern "C" __attribute__((import_module("brelvin"), import_name("store_remove"))) void
brelvin_store_remove(uint32_t handle, const char* key, uint32_t key_len);

namespace brelvin::api {

bool PageStore::read(const std::string& key, std::vector<uint8_t>& out) {
  uint32_t at = brelvin_store_read(handle_, key.data(), uint32_t(key.size()));
  if (!at) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(uintptr_t(at));
  uint32_t n;
  std::memcpy(&n, p, 4);
  out.assign(p + 4, p + 4 + n);
  std::free(reinterpret_cast<void*>(uintptr_t(at)));
  return true;
}

bool PageStore::write(const std::string& key, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > display::kLocalStoreCap) return false;
  return brelvin_store_write(handle_, key.data(), uint32_t(key.size()), bytes.data(), uint32_t(bytes.size())) == 1;
}

void PageStore::remove(const std::string& key) { brelvin_store_remove(handle_, key.data(), uint32_t(key.size())); }

}  // namespace brelvin::api
