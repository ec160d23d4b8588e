// The blocking file commands. Each runs on a worker thread and returns its
// reply; none keeps anything after it returns. Reads take regular files of at
// most kMaxReadSize bytes; writes replace their target atomically, so a
// failure leaves the earlier file whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/result.h"

namespace vantreo::commands {

Result read_text_file(const std::string& path);
Result write_file(const std::string& path, const std::string& data_base64);
Result compress_runtime(const std::string& path);

// A large file in pieces: open answers a handle text that cannot be guessed;
// each append adds one piece of raw bytes; commit puts the whole file in place
// under its name. Nothing is under the final name before commit; a failed append or
// a discard removes the temporary file, and a failed append ends the write.
Result write_file_open(const std::string& path);
Result write_file_append(const std::string& handle, std::string_view bytes);
Result write_file_commit(const std::string& handle);
// Why a piece for `handle` would be refused before its bytes are read, or nothing.
std::optional<std::string> open_write_refusal(const std::string& handle);
Result write_file_discard(const std::string& handle);

}  // namespace vantreo::commands
