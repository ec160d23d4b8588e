/*
 * Turns error codes into the text a page gets.
 */
#include "commands/result.h"
#include "platform/system.h"

namespace vantreo::commands {

std::string os_error_text(int code) {
  return platform::error_message(code) + " (os error " + std::to_string(code) + ")";
}

std::string file_error_text(int code) {
  if (code == kNotRegularFile) return "not a regular file (a device, pipe or socket)";
  // The shift turns bytes into MiB: 268435456 >> 20 is 256, so the text says 256 MiB.
  if (code == kFileTooLarge) return "file larger than the limit of " + std::to_string(kMaxReadSize >> 20) + " MiB";
  return os_error_text(code);
}

}  // namespace vantreo::commands
