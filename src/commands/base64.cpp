/*
 * Checks a base64 text completely before decoding it, so the decoder itself runs without error
 * handling. decode_base64 chains the steps: check_base64 must accept the text, decoded_size then
 * gives the buffer length, and decode_checked_base64 fills it. The check and the decoder share one
 * lookup table from byte to six-bit value.
 */
#include "commands/base64.h"

#include <array>

namespace vantreo::commands {
namespace {

// Cannot clash with a symbol's value, which is at most 63.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kInvalid;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

constexpr auto kTable = make_table();

Base64Error error(std::string text) { return Base64Error{std::move(text)}; }

Base64Error invalid_symbol(std::string_view text, std::size_t offset) {
  return error("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " +
               std::to_string(offset) + ".");
}

}  // namespace

// Errors are reported in input order: the first byte outside the alphabet
// (padding in the middle counts as such), then the length, then the last
// symbol carrying bits that the padding discards, then the padding itself.
std::optional<Base64Error> check_base64(std::string_view text) {
  // At most two "=" count as padding; in "A===" the first one stays among the symbols and is
  // reported as invalid at offset 1.
  std::size_t padding_start = text.size();
  while (padding_start > 0 && text[padding_start - 1] == '=' && text.size() - padding_start < 2) --padding_start;
  for (std::size_t i = 0; i < padding_start; ++i) {
    if (kTable[static_cast<unsigned char>(text[i])] == kInvalid) return invalid_symbol(text, i);
  }
  const std::size_t padding = text.size() - padding_start;
  if (text.size() % 4 == 1) return error("Invalid input length: " + std::to_string(text.size()));
  // Reached by "AAAAA=", for example, whose six characters pass the length test.
  if (padding_start % 4 == 1) return invalid_symbol(text, padding_start);  // "=" where a symbol belongs
  const std::size_t tail = padding_start % 4;  // symbols in the last, short group
  if ((tail == 0 && padding != 0) || (tail != 0 && tail + padding != 4)) return error("Invalid padding");
  // Two tail symbols carry 12 bits for one byte and leave 4 spare; three carry 18 for two bytes
  // and leave 2. "QQ==" passes, but "QR==" fails because R is 17 and its low four bits are not
  // zero.
  const int spare_bits = static_cast<int>(tail * 6 % 8);
  if (spare_bits > 0 && (kTable[static_cast<unsigned char>(text[padding_start - 1])] & ((1u << spare_bits) - 1)) != 0) {
    const std::size_t last = padding_start - 1;
    return error("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset " +
                 std::to_string(last) + ".");
  }
  return std::nullopt;
}

std::size_t decoded_size(std::string_view text) {
  std::size_t symbols = text.size();
  while (symbols > 0 && text[symbols - 1] == '=') --symbols;
  // Six symbols give 3 bytes for the full group and 1 for the pair left over.
  return symbols / 4 * 3 + (symbols % 4 == 0 ? 0 : symbols % 4 - 1);
}

void decode_checked_base64(std::string_view text, std::uint8_t* out) {
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (const char symbol : text) {
    if (symbol == '=') break;
    // Bits already written move up and are dropped by the cast to a byte below, so the accumulator
    // needs no clearing.
    accumulator = (accumulator << 6) | kTable[static_cast<unsigned char>(symbol)];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out++ = static_cast<std::uint8_t>(accumulator >> bits);
    }
  }
}

std::variant<std::vector<std::uint8_t>, Base64Error> decode_base64(std::string_view text) {
  if (auto failure = check_base64(text)) return *failure;
  std::vector<std::uint8_t> bytes(decoded_size(text));
  decode_checked_base64(text, bytes.data());
  return bytes;
}

}  // namespace vantreo::commands
