// libFuzzer entry: any bytes as a request head. A head is either a request
// or a refusal with its reason, and an accepted one keeps the request line's
// invariants (a token method, an origin- or absolute-form target, HTTP/1.x).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  const auto result = vantreo::pages::parse_request_head(head);
  if (!result.request) {
    if (result.error.empty()) __builtin_trap();
    return 0;
  }
  const auto& r = *result.request;
  if (!result.error.empty() || r.method.empty() || r.target.empty()) __builtin_trap();
  if (r.target[0] != '/' && r.target.rfind("http://", 0) != 0) __builtin_trap();
  if (r.minor_version != 0 && r.minor_version != 1) __builtin_trap();
  if (head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n") __builtin_trap();
  return 0;
}
