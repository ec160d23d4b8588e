// The table of numbered errors and their messages.
#include "errors.h"

namespace brelvin::avm2 {

namespace {

// Turns an ErrorCode into its number, class and message text. The enum and this table both expand
// the same errors.def list, so an enumerator's value is the index of its row.
const ErrorInfo kErrors[] = {
#define SCRIPT_ERROR(name, code, cls, text) {code, cls, text},
#include "avm2/errors.def"
#undef SCRIPT_ERROR
};

}  // namespace

const ErrorInfo& error_info(ErrorCode error) { return kErrors[static_cast<int>(error)]; }

std::string error_message(ErrorCode error, std::initializer_list<std::string_view> details) {
  const ErrorInfo& info = error_info(error);
  std::string out = "Error #" + std::to_string(info.code) + ": ";
  const auto* detail = details.begin();
  for (const char* p = info.text; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // With fewer details than marks, a leftover %s drops out of the message; surplus details are
      // ignored.
      if (detail != details.end()) out += *detail++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace brelvin::avm2
