#include "catalogue/request.h"

#include "catalogue/content_type.h"

namespace vantreo::catalogue {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t utf8_sequence_length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned min;
  unsigned code;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) { length = 2; min = 0x80; code = lead & 0x1f; }
  else if (lead >= 0xe0 && lead <= 0xef) { length = 3; min = 0x800; code = lead & 0x0f; }
  else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; min = 0x10000; code = lead & 0x07; }
  else return 0;
  if (i + length > text.size()) return 0;
  // Each continuation byte adds six bits: e2 82 ac gives 0x02, then 0x82, then 0x20ac.
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3f);
  }
  // A code below min is an overlong form, as e0 80 80 would be for 0; surrogates are rejected as
  // well.
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

std::string replace_invalid_utf8(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (const std::size_t n = utf8_sequence_length(raw, i)) {
      out.append(raw, i, n);
      i += n;
    } else {
      // One replacement per bad byte, after which the scan resumes at the next byte, so a cut-off
      // e2 82 yields two U+FFFD.
      out += "\xef\xbf\xbd";
      ++i;
    }
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the sign, so a trailing "%4" is copied as it stands.
    // "%41" gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  // UTF-8 is checked only once the escapes are decoded, because one character may span several of
  // them, as in "%C3%A9".
  return replace_invalid_utf8(raw);
}

std::string requested_path(std::string_view address) {
  std::string_view path = address;
  // Cut first and before decoding: a "://" inside a query cannot pass for the origin, and an
  // escaped "%3F" stays part of the path.
  if (const std::size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  // "scheme://host[:port]" names the origin; what follows is the path.
  if (const std::size_t scheme_end = path.find("://"); scheme_end != std::string_view::npos) {
    const std::size_t path_start = path.find('/', scheme_end + 3);
    path = path_start == std::string_view::npos ? std::string_view() : path.substr(path_start);
  }
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

Mapping map_request(const Catalogue& catalogue, std::string_view address) {
  Mapping mapping{requested_path(address), nullptr};
  const std::string key = "/" + mapping.requested;
  // The exact key wins over the page forms. The last candidate makes an unknown path serve the
  // start page, so entry stays null only when the catalogue has no "/index.html" either.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if ((mapping.entry = catalogue.find(candidate))) break;
  }
  return mapping;
}

Response respond(const Catalogue& catalogue, EntryCache& cache, std::string_view address,
                 std::string_view page_origin) {
  Response response;
  const Mapping mapping = map_request(catalogue, address);
  if (!mapping.entry) {
    response.error = "asset not found: " + mapping.requested;
    return response;
  }
  SharedBytes file = cache.file(*mapping.entry, response.error);
  // The cache has already put its message in response.error.
  if (!file) return response;
  std::string_view type = content_type(mapping.requested, file->data(), file->size());
  // A path without an extension that fell back to a page ("/builder" served
  // from "/builder/index.html") is that page: as a download it would not open.
  const std::string_view served_key(mapping.entry->key, mapping.entry->key_size);
  if (type == "application/octet-stream" && mapping.requested.find('.') == std::string::npos &&
      ends_with(served_key, ".html")) {
    type = "text/html";
  }
  response.ok = true;
  response.status = 200;
  response.headers.emplace_back("Content-Type", std::string(type));
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(page_origin));
  response.body = std::move(file);
  return response;
}

}  // namespace vantreo::catalogue
