// Strict base64 (standard alphabet, canonical "=" padding, no trailing bits)
// with the decoding error texts the pages receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantreo::commands {

struct Base64Error {
  std::string text;
};

std::optional<Base64Error> check_base64(std::string_view text);

// The number of bytes a checked text decodes to.
std::size_t decoded_size(std::string_view text);

// Decodes a text that check_base64 accepted into decoded_size(text) bytes at
// `out`. A checked text cut at a multiple of four symbols decodes piece by
// piece, so a large text never needs all of its bytes at once.
void decode_checked_base64(std::string_view text, std::uint8_t* out);

std::variant<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text);

}  // namespace vantreo::commands
