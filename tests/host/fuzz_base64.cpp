// libFuzzer entry: any bytes as a base64 text from a page. The checker and
// the decoder agree; an accepted text is canonical (encoding its bytes gives
// it back); and decoding it in pieces cut at four-symbol boundaries gives the
// same bytes as decoding it whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/base64.h"

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantreo::commands;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto checked = check_base64(text);
  const auto decoded = decode_base64(text);
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded);
  if (checked.has_value() == (bytes != nullptr)) __builtin_trap();
  if (checked) {
    if (checked->text.empty() || std::get<Base64Error>(decoded).text != checked->text) __builtin_trap();
    return 0;
  }
  if (bytes->size() != decoded_size(text) || encode(*bytes) != text) __builtin_trap();
  // Pieces of 4 * (1 + first byte % 8) symbols, the last one shorter.
  const std::size_t piece = size ? 4 * (1 + data[0] % 8) : 4;
  std::vector<std::uint8_t> pieces(bytes->size());
  std::size_t written = 0;
  for (std::size_t at = 0; at < size; at += piece) {
    const std::string_view part = text.substr(at, piece);
    decode_checked_base64(part, pieces.data() + written);
    written += decoded_size(part);
  }
  if (written != bytes->size() || (written && std::memcmp(pieces.data(), bytes->data(), written) != 0)) {
    __builtin_trap();
  }
  return 0;
}
