// What a page command answers: a JSON value, or the error text that rejects
// the page's promise.
#pragma once

#include <nlohmann/json.hpp>
#include <cstddef>
#include <string>
#include <utility>

namespace vantreo::commands {

using Json = nlohmann::json;

struct Result {
  bool ok = true;
  Json value;          // null when the command returns nothing
  std::string error;   // set when !ok

  static Result success(Json value = nullptr) { return Result{true, std::move(value), {}}; }
  static Result failure(std::string text) { return Result{false, nullptr, std::move(text)}; }
};

// "{message} (os error {code})", the form every system error reaches pages in.
std::string os_error_text(int code);

// Refusals of the file commands that are not system errors, carried where a
// system error code would be (system codes are positive).
inline constexpr int kNotRegularFile = -1;
inline constexpr int kFileTooLarge = -2;

// The largest file read_text_file and compress_runtime read.
inline constexpr std::size_t kMaxReadSize = std::size_t{256} << 20;

// The text of a file command's failure: os_error_text for system errors.
std::string file_error_text(int code);

}  // namespace vantreo::commands
