// The blocking file commands. Each runs on a worker thread and returns its
// reply; none keeps anything after it returns. Reads take regular files of at
// most kMaxReadSize bytes; writes replace their target atomically, so a
// failure leaves the earlier file whole.
#pragma once

#include <string>

#include "commands/result.h"

namespace vantreo::commands {

Result read_text_file(const std::string& path);
Result write_file(const std::string& path, const std::string& data_base64);
Result compress_runtime(const std::string& path);

}  // namespace vantreo::commands
