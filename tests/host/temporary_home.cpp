/*
 * Points HOME at a new random folder and clears the XDG and locale variables, saving each earlier
 * value so that the destructor can put it back.
 */
#include "temporary_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace vantreo::testing {

namespace fs = std::filesystem;

TemporaryHome::TemporaryHome() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("vantreo-home-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(path_);
  set_env("HOME", path_.string());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Has to come before unsetenv, or the value to restore would already be lost.
    remember(name);
    unsetenv(name);
  }
}

TemporaryHome::~TemporaryHome() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

void TemporaryHome::remember(const std::string& name) {
  // Only the first call for a name saves anything; a later one would store the test's own value as
  // the original.
  if (saved_.count(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void TemporaryHome::set_env(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void TemporaryHome::write(const fs::path& relative, const std::string& bytes) const {
  fs::create_directories((path_ / relative).parent_path());
  std::ofstream(path_ / relative, std::ios::binary) << bytes;
}

std::optional<std::string> TemporaryHome::read(const fs::path& relative) const {
  std::ifstream file(path_ / relative, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace vantreo::testing
