// Shared objects kept by the page (its local storage), reached through the
// module's imports brelvin.store_read / store_write / store_remove.
#pragma once
#include <cstdint>

#include "display/local_store.h"

namespace brelvin::api {

class PageStore : public display::LocalStore {
 public:
  explicit PageStore(uint32_t handle) : handle_(handle) {}
  bool read(const std::string& key, std::vector<uint8_t>& out) override;
  bool write(const std::string& key, const std::vector<uint8_t>& bytes) override;
  void remove(const std::string& key) override;

 private:
  uint32_t handle_;
};

}  // namespace brelvin::api
