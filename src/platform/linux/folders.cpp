// XDG folders: the roaming application data is $XDG_CONFIG_HOME (else
// ~/.config); Videos and Documents are the XDG user directories from
// user-dirs.dirs, read afresh on every call so a changed HOME is seen.
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/system.h"

namespace vantreo::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // XDG says relative values are ignored
  return path;
}

std::optional<fs::path> home_folder() { return absolute_env("HOME"); }

std::optional<fs::path> base_folder(const char* variable, const char* below_home) {
  if (auto value = absolute_env(variable)) return value;
  if (auto home = home_folder()) return *home / below_home;
  return std::nullopt;
}

// One line of user-dirs.dirs: XDG_VIDEOS_DIR="$HOME/Videos" (the only two
// forms the file allows are "$HOME/..." and an absolute path).
std::optional<fs::path> user_dir_from_line(const std::string& line, const std::string& key) {
  if (line.rfind(key + "=\"", 0) != 0) return std::nullopt;
  const std::size_t start = key.size() + 2;
  const std::size_t end = line.find('"', start);
  if (end == std::string::npos) return std::nullopt;
  std::string value = line.substr(start, end - start);
  if (value.rfind("$HOME", 0) == 0) {
    auto home = home_folder();
    if (!home) return std::nullopt;
    value = home->string() + value.substr(5);
  }
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  auto home = home_folder();
  if (home && path.lexically_normal() == home->lexically_normal()) return std::nullopt;  // "disabled" per XDG
  return path;
}

std::optional<fs::path> user_dir(const std::string& key, const char* english_name) {
  if (auto config = base_folder("XDG_CONFIG_HOME", ".config")) {
    std::ifstream file(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
      if (auto path = user_dir_from_line(line, key)) return path;
    }
  }
  // Accounts without xdg-user-dirs still commonly have the English folder.
  if (auto home = home_folder()) {
    std::error_code error;
    if (fs::is_directory(*home / english_name, error)) return *home / english_name;
  }
  return std::nullopt;
}

fs::path or_temporary(std::optional<fs::path> folder) {
  return folder ? *folder : fs::temp_directory_path() / "vantreo";
}

}  // namespace

std::optional<fs::path> roaming_app_data_folder() { return base_folder("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> videos_folder() { return user_dir("XDG_VIDEOS_DIR", "Videos"); }

std::optional<fs::path> documents_folder() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }

fs::path web_view_data_folder() {
  return or_temporary(base_folder("XDG_DATA_HOME", ".local/share")) / "vantreo" / "webview";
}

fs::path web_view_cache_folder() {
  return or_temporary(base_folder("XDG_CACHE_HOME", ".cache")) / "vantreo" / "webview";
}

std::optional<std::string> user_locale_name() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string text(value);
    if (text == "C" || text == "POSIX") return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace vantreo::platform
