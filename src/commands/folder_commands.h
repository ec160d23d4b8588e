// The synchronous commands that start programs and report default folders.
#pragma once

#include <functional>
#include <string>

#include "commands/result.h"

namespace vantreo::commands {

// Opens an address in the user's browser; returns 0 or a system error code.
using BrowserOpener = std::function<int(const std::string& address)>;

Result open_folder(const std::string& path);
Result open_website(const BrowserOpener& open, const std::string& address);
Result default_output_dir();
Result default_config_path();

}  // namespace vantreo::commands
