/*
 * Picks a content type in three steps: the lower-cased extension of the requested path, then a
 * table of leading-byte signatures, then the extension again as a fallback. An extension such as
 * css or json settles the type before the bytes are looked at, while one such as jpg leaves it to
 * the bytes, so a PNG named x.jpg is served as image/png. The types returned are views of string
 * literals and stay valid after the file's bytes are gone.
 */
#include "catalogue/content_type.h"

#include <array>
#include <cstring>
#include <string>

namespace vantreo::catalogue {
namespace {

struct Signature {
  std::size_t offset;
  // Built from sv literals, whose length counts embedded NULs; a plain literal that starts with a
  // NUL would become an empty view and match every file.
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Tried in this order; the first match decides. The UTF-8 byte order mark
// marks text, which ends the search without a type.
constexpr std::array kSignatures = {
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "FWS"sv, "application/x-shockwave-flash"},
    Signature{0, "CWS"sv, "application/x-shockwave-flash"},
    Signature{0, "ZWS"sv, "application/x-shockwave-flash"},
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "\xef\xbb\xbf"sv, "text/plain"},
};

std::string lower_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The dot itself is left out, so "a/B.CSS" gives "css", and a name ending in a dot gives the
  // same empty result as a path with no dot.
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string_view type_of_extension(const std::string& ext) {
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  return {};
}

}  // namespace

std::optional<std::string_view> sniff_type(const std::uint8_t* bytes, std::size_t size) {
  for (const Signature& sig : kSignatures) {
    // Keeps memcmp inside the file: "WEBP" at offset 8 needs 12 bytes, so an 11-byte file skips
    // that row, and an empty file matches nothing.
    if (size < sig.offset + sig.magic.size()) continue;
    if (std::memcmp(bytes + sig.offset, sig.magic.data(), sig.magic.size()) != 0) continue;
    if (sig.type == "text/plain") return std::nullopt;
    return sig.type;
  }
  return std::nullopt;
}

std::string_view content_type(std::string_view requested_path, const std::uint8_t* bytes, std::size_t size) {
  const std::string ext = lower_extension(requested_path);
  if (std::string_view by_ext = type_of_extension(ext); !by_ext.empty()) return by_ext;
  if (auto sniffed = sniff_type(bytes, size)) return *sniffed;
  // Reached only when neither table gave a type. An .ico file that holds a PNG has already left as
  // image/png, and an unlisted extension falls through to text/html.
  if (ext.empty() || ext == "bin") return "application/octet-stream";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  return "text/html";
}

}  // namespace vantreo::catalogue
