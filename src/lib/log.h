// The process-wide log: "app.log" in the data folder, appended to, Info and
// above, one "%Y-%m-%d %H:%M:%S [LEVEL] message" line per record.
#pragma once

#include <filesystem>

namespace vantreo {

// Installs the file logger; when the file cannot be opened every record of
// the run is silently dropped. Returns whether the file opened.
bool install_log(const std::filesystem::path& file);

}  // namespace vantreo
