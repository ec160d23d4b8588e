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

// A large file in pieces: open answers a handle text; each append adds the
// decoded bytes of one base64 text; commit puts the whole file in place under
// its name. Nothing is under the final name before commit; a failed append or
// a discard removes the temporary file, and a failed append ends the write.
Result write_file_open(const std::string& path);
Result write_file_append(const std::string& handle, const std::string& data_base64);
Result write_file_commit(const std::string& handle);
Result write_file_discard(const std::string& handle);

}  // namespace vantreo::commands
