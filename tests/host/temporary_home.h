// A fresh HOME for one test: XDG variables and locale variables cleared, all
// restored afterwards, the folder removed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vantreo::testing {

class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void set_env(const std::string& name, const std::string& value);
  void write(const std::filesystem::path& relative, const std::string& bytes) const;
  std::optional<std::string> read(const std::filesystem::path& relative) const;

 private:
  void remember(const std::string& name);

  std::filesystem::path path_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vantreo::testing
