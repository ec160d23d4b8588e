// The machine's numbered errors, from errors.def.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brelvin::avm2 {

enum class ErrorCode {
#define SCRIPT_ERROR(name, code, cls, text) name,
#include "avm2/errors.def"
#undef SCRIPT_ERROR
};

struct ErrorInfo {
  int code;
  const char* cls;   // the class of the error object
  const char* text;  // %s marks a detail
};

const ErrorInfo& error_info(ErrorCode error);
// "Error #1009: Cannot access …", the details put in place of the %s marks.
std::string error_message(ErrorCode error, std::initializer_list<std::string_view> details = {});

}  // namespace brelvin::avm2
