#include "commands/language.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "commands/utf8.h"
#include "platform/system.h"

namespace vantreo::commands {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLocaleFile = "ui_locale";
constexpr const char* kPendingFile = "ui_locale_pending";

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
      fs::copy_file(folders.legacy / name, folders.data / name, error);
    }
  }
  return folders.data;
}

std::optional<std::string> read_language_file(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return std::nullopt;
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
  fs::remove(folder / kPendingFile, error);
  return answer ? Result::success(*answer) : Result::success();
}

}  // namespace vantreo::commands
