// The interface-language preference: two small files in the data folder, the
// one-time copy from the earlier product's folder, and the system locale.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "commands/result.h"

namespace vantreo::commands {

// The data folder and the earlier product's folder beside it.
struct DataFolders {
  std::filesystem::path data;
  std::filesystem::path legacy;
};
DataFolders data_folders();

// The data folder, after copying the language files over from the legacy
// folder when only that one exists.
std::filesystem::path resolve_data_folder();

// "zh" or "en" when the file holds exactly that (white space trimmed).
std::optional<std::string> read_language_file(const std::filesystem::path& file);

Result get_preferred_locale();
Result take_pending_ui_locale();

}  // namespace vantreo::commands
