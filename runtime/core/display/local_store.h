// Lasting local storage for shared objects (SharedObject.getLocal): named
// byte records the embedder keeps, in the page's storage or in a folder for
// the native tools. A write reports whether the bytes were stored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::display {

class LocalStore {
 public:
  virtual ~LocalStore() = default;
  // False when nothing is stored under the key.
  virtual bool read(const std::string& key, std::vector<uint8_t>& out) = 0;
  // False when the bytes were not stored (over the size cap, storage full).
  virtual bool write(const std::string& key, const std::vector<uint8_t>& bytes) = 0;
  virtual void remove(const std::string& key) = 0;
};

// What one movie may keep per shared object, as Flash allowed by default.
constexpr size_t kLocalStoreCap = 100 * 1024;

// The key of a shared object: the movie's address without its query, or the
// local path a script named (which must be a prefix of that address's path),
// then the object's name. Empty when the name or path is not allowed.
std::string shared_object_key(std::string_view movie_url, std::string_view name, std::string_view local_path);

}  // namespace brelvin::display
