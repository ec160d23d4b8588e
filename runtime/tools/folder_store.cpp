/*
 * Stores each shared object as a .sol file whose name is derived from its key. Reading, writing
 * and removing all go through path_of(), so a change to its encoding would leave saved records
 * unreachable. The folder is created on writing, not on construction.
 */
#include "folder_store.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "file_bytes.h"

namespace brelvin::tools {

std::string FolderStore::path_of(const std::string& key) const {
  static const char* kHex = "0123456789ABCDEF";
  std::string name;
  for (unsigned char c : key) {
    // '_' is not plain because it starts an escape; so different keys can't share a name: "a/b"
    // gives "a_2Fb" and "a_b" gives "a_5Fb".
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (plain) {
      name += char(c);
    } else {
      name += '_';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return folder_ + "/" + name + ".sol";
}

bool FolderStore::read(const std::string& key, std::vector<uint8_t>& out) {
  std::string error;
  return read_file(path_of(key), out, error);
}

bool FolderStore::write(const std::string& key, const std::vector<uint8_t>& bytes) {
  // Too large a record is refused before anything on disk is touched, so the old one stays.
  if (bytes.size() > display::kLocalStoreCap) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // Written beside and renamed, so a failed write leaves the old record.
  std::string path = path_of(key), part = path + ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f.good()) return false;
  }
  std::filesystem::rename(part, path, ec);
  return !ec;
}

void FolderStore::remove(const std::string& key) {
  // With an error code passed in, a failed removal is ignored rather than thrown.
  std::error_code ec;
  std::filesystem::remove(path_of(key), ec);
}

}  // namespace brelvin::tools
