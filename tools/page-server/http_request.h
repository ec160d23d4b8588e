// Parsing of one HTTP/1.1 request head, bounded and strict enough that a
// malformed request gets a clear 400 instead of a guess.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantreo::pages {

// Heads above this size are refused; no page request comes near it.
inline constexpr std::size_t kMaxHeadSize = 16 * 1024;
// Request bodies are read and dropped; pages never send large ones.
inline constexpr std::size_t kMaxBodySize = 1024 * 1024;

struct Request {
  std::string method;
  std::string target;  // origin-form "/path?query" or absolute-form
  int minor_version = 1;
  bool keep_alive = true;
  std::size_t content_length = 0;
};

struct ParseResult {
  std::optional<Request> request;
  std::string error;  // why the head is malformed, when there is no request
};

// `head` is everything up to and including the blank line.
ParseResult parse_request_head(std::string_view head);

}  // namespace vantreo::pages
