/*
 * Opens folders and web addresses through the platform, and works out the default output folder
 * and configuration path. Both defaults start from a known user folder, fall back to a second one
 * and then to the working folder, and are created on the way. Their paths pass through path_text,
 * because a reply is JSON and needs valid UTF-8.
 */
#include "commands/folder_commands.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/utf8.h"
#include "platform/system.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

// The error_code overload does not throw when the working folder cannot be read, for example after
// it was deleted.
fs::path current_or_dot() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? fs::path(".") : current;
}

fs::path first_known(std::optional<fs::path> first, std::optional<fs::path> second) {
  if (first) return *first;
  if (second) return *second;
  return current_or_dot();
}

// Paths on this platform are bytes; pages get UTF-8 with bad bytes replaced.
std::string path_text(const fs::path& path) {
  const std::string bytes = path.string();
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                           : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length > 0 && i + length <= bytes.size() &&
        is_valid_utf8(reinterpret_cast<const std::uint8_t*>(bytes.data() + i), length)) {
      text.append(bytes, i, length);
      i += length;
    } else {
      // Only one byte is skipped, so reading resumes at the next possible character: 41 FF 42
      // becomes A, one replacement character, B.
      text += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return text;
}

}  // namespace

Result open_folder(const std::string& path) {
  std::error_code error;
  // A path that is missing, is a file or cannot be examined gets this same answer.
  if (!fs::is_directory(path, error)) return Result::failure("Folder not found");
  if (int code = platform::open_in_file_manager(path)) return Result::failure(os_error_text(code));
  return Result::success();
}

Result open_website(const BrowserOpener& open, const std::string& address) {
  if (int code = open(address)) return Result::failure(os_error_text(code));
  return Result::success();
}

Result default_output_dir() {
  const fs::path folder = first_known(platform::videos_folder(), platform::documents_folder()) / "Vantreo_Output";
  std::error_code error;
  // A failure here is not reported: the page still gets the path.
  fs::create_directories(folder, error);
  return Result::success(path_text(folder));
}

Result default_config_path() {
  const fs::path folder = first_known(platform::documents_folder(), platform::videos_folder()) / "Vantreo";
  std::error_code error;
  fs::create_directories(folder, error);
  return Result::success(path_text(folder / "player-config.json"));
}

}  // namespace vantreo::commands
