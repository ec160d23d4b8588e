// What a page command answers: a JSON value, or the error text that rejects
// the page's promise.
#pragma once

#include <nlohmann/json.hpp>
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

}  // namespace vantreo::commands
