/*
 * Converts between form-encoded text and pairs of names and values. Decoding cuts the text at &
 * and then at = while it is still escaped, and unescapes each half afterwards, so an escaped
 * separator stays part of its value. Encoding escapes both halves before it joins them, for the
 * same reason.
 */
#include "display/url_variables.h"

namespace brelvin::display {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 32) >= 'a' && (c | 32) <= 'f') return (c | 32) - 'a' + 10;
  return -1;
}

}  // namespace

std::string unescape_component(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  // A % that lacks two hex digits after it is kept as it stands: %4 and %zz come out unchanged,
  // while %41 gives 4 * 16 + 1 = 65, the letter A.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '+') {
      out += ' ';
    } else if (t[i] == '%' && i + 2 < t.size() && hex(t[i + 1]) >= 0 && hex(t[i + 2]) >= 0) {
      out += char(hex(t[i + 1]) * 16 + hex(t[i + 2]));
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> decode_variables(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view piece = text.substr(start, amp - start);
    // Files saved on Windows end their last value with a line break.
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
    if (!piece.empty()) {
      // Only the first = splits, so a=b=c gives the name a and the value b=c.
      size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      out.emplace_back(unescape_component(name), unescape_component(value));
    }
    start = amp + 1;
  }
  return out;
}

std::string escape_component(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 don't turn negative and index outside kHex.
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '*' || c == '@' || c == '/';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string encode_variables(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += escape_component(name) + "=" + escape_component(value);
  }
  return out;
}

}  // namespace brelvin::display
