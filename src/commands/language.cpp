#include "commands/language.h"

#include <unistd.h>

#include <system_error>

#include "commands/atomic_file.h"
#include "commands/file_reading.h"
#include "commands/utf8.h"
#include "platform/system.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocaleFile = "ui_locale";
constexpr const char* kPendingFile = "ui_locale_pending";
// A language file holds two letters; anything longer than this is not one,
// and is not read on the UI thread.
constexpr std::size_t kMaxLanguageFileSize = 4096;

// The legacy folder's file copied when it is a small regular file; anything
// else (and any failure) is left behind.
void copy_language_file(const fs::path& from, const fs::path& to) {
  std::string bytes;
  if (read_regular_file(from.string(), kMaxLanguageFileSize, bytes) != 0) return;
  replace_file(to.string(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

DataFolders data_folders() {
  fs::path base = platform::roaming_app_data_folder().value_or(fs::path("."));
  return {base / "vantreo", base / "ridurovuzedudad"};
}

fs::path resolve_data_folder() {
  const DataFolders folders = data_folders();
  std::error_code error;
  if (fs::exists(folders.data, error)) return folders.data;
  if (!fs::exists(folders.legacy, error)) return folders.data;
  fs::create_directories(folders.data, error);
  for (const char* name : {kLocaleFile, kPendingFile}) {
    if (fs::exists(folders.legacy / name, error) && !fs::exists(folders.data / name, error)) {
      copy_language_file(folders.legacy / name, folders.data / name);
    }
  }
  return folders.data;
}

std::optional<std::string> read_language_file(const fs::path& file) {
  std::string text;
  if (read_regular_file(file.string(), kMaxLanguageFileSize, text) != 0) return std::nullopt;
  if (!is_valid_utf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) return std::nullopt;
  const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
  if (text == "zh" || text == "en") return text;
  return std::nullopt;
}

Result get_preferred_locale() {
  const fs::path folder = resolve_data_folder();
  if (auto code = read_language_file(folder / kLocaleFile)) return Result::success(*code);
  const std::optional<std::string> name = platform::user_locale_name();
  if (!name || name->empty()) return Result::success("en");
  const bool chinese = name->size() >= 2 && (((*name)[0] | 0x20) == 'z') && (((*name)[1] | 0x20) == 'h');
  return Result::success(chinese ? "zh" : "en");
}

Result take_pending_ui_locale() {
  const fs::path folder = resolve_data_folder();
  std::error_code error;
  if (!fs::exists(folder / kPendingFile, error)) return Result::success();
  std::optional<std::string> answer = read_language_file(folder / kPendingFile);
  if (!answer) answer = read_language_file(folder / kLocaleFile);
  // unlink, not remove: a folder of that name is the user's, not a file to take.
  ::unlink((folder / kPendingFile).c_str());
  return answer ? Result::success(*answer) : Result::success();
}

}  // namespace vantreo::commands
