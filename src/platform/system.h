// The operating-system services the host needs, behind one portable
// interface: known folders, the user's locale, starting programs and the
// text of system error codes. Each platform supplies its own definitions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantreo::platform {

// The per-user roaming application-data folder, when it can be found.
std::optional<std::filesystem::path> roaming_app_data_folder();
std::optional<std::filesystem::path> videos_folder();
std::optional<std::filesystem::path> documents_folder();
// Where the web view keeps its per-user data (local storage, caches).
std::filesystem::path web_view_data_folder();
std::filesystem::path web_view_cache_folder();

// The user's locale name ("zh_CN.UTF-8", "en-US"), or nothing when the system
// gives no answer.
std::optional<std::string> user_locale_name();

// The system's message for an error code, without a trailing line break.
std::string error_message(int code);

// What a file handed to the program turned out to be. Opening does not block
// on a FIFO or device, so checking never stalls the caller.
enum class FileCheck { readable, folder, not_a_file, unreadable };
struct FileCheckResult {
  FileCheck kind = FileCheck::unreadable;
  int error = 0;  // the error code when kind is unreadable
};
FileCheckResult check_readable_file(const std::filesystem::path& path);

// Starts `program` with `arguments` (each one argument, no shell) without
// waiting for it. Returns 0 or the error code of the failed start.
int start_detached(const std::string& program, const std::vector<std::string>& arguments);

// Opens a folder in the file manager / an address in the default browser.
int open_in_file_manager(const std::filesystem::path& folder);
int open_in_browser(const std::string& address);

}  // namespace vantreo::platform
