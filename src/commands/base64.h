// Strict base64 (standard alphabet, canonical "=" padding, no trailing bits)
// with the decoding error texts the pages receive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantreo::commands {

struct Base64Error {
  std::string text;
};

std::variant<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text);

}  // namespace vantreo::commands
