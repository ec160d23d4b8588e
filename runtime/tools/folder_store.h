// Shared objects kept as files in one folder for the native tools, one file
// per shared object, its name the key with every byte outside [A-Za-z0-9.-]
// written as _XX.
#pragma once
#include <string>

#include "display/local_store.h"

namespace brelvin::tools {

class FolderStore : public display::LocalStore {
 public:
  explicit FolderStore(std::string folder) : folder_(std::move(folder)) {}
  bool read(const std::string& key, std::vector<uint8_t>& out) override;
  bool write(const std::string& key, const std::vector<uint8_t>& bytes) override;
  void remove(const std::string& key) override;

 private:
  std::string path_of(const std::string& key) const;
  std::string folder_;
};

}  // namespace brelvin::tools
