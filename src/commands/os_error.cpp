#include "commands/result.h"
#include "platform/system.h"

namespace vantreo::commands {

std::string os_error_text(int code) {
  return platform::error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vantreo::commands
