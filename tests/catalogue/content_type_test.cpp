/*
 * Runs one table of paths and leading bytes through content_type and compares the type that comes
 * back. The rows follow the order in which a type is found: extensions that settle it whatever the
 * bytes, then signatures in the bytes, then the answer when no signature matches. In that last
 * group an unfamiliar extension gives text/html, while a path without an extension gives
 * application/octet-stream.
 */
#include "catalogue/content_type.h"

#include <gtest/gtest.h>

#include <string>

using vantreo::catalogue::content_type;

namespace {

struct Case {
  const char* path;
  std::string bytes;
  const char* type;
};

// The length is passed because a std::string made from a bare literal ends at the first zero byte.
// The wasm header starts with one, so it would come out empty.
std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST(ContentType, ExtensionThenSignatureThenFallback) {
  const std::string wasm = bytes("\0asm\1\0\0\0", 8);
  const std::string html = "<!doctype html>";
  // The byte order mark row splits its literal in two because F is a hex digit: written in one
  // piece, it would be read as part of the \xbf escape.
  const Case cases[] = {
      // Extensions that decide alone, whatever the bytes.
      {"a/b.css", wasm, "text/css"},
      {"x.LESS", html, "text/css"},
      {"x.sass", html, "text/css"},
      {"x.styl", html, "text/css"},
      {"data.csv", html, "text/csv"},
      {"page.HTML", wasm, "text/html"},
      {"app.js", html, "text/javascript"},
      {"app.mjs", html, "text/javascript"},
      {"runtime-files.json", html, "application/json"},
      {"x.jsonld", html, "application/ld+json"},
      {"i.svg", html, "image/svg+xml"},
      {"r.txt", wasm, "text/plain"},
      // Signatures.
      {"runtime/brelvin.wasm", wasm, "application/wasm"},
      {"m/demo.swf", "FWS\x0a", "application/x-shockwave-flash"},
      {"m/demo.swf", "CWS\x0a", "application/x-shockwave-flash"},
      {"m/demo.swf", "ZWS\x0d", "application/x-shockwave-flash"},
      {"media/sample-h263.flv", "FLV\x01\x05", "video/x-flv"},
      {"icon.ico", bytes("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
      {"app/x.exe", "MZ\x90", "application/vnd.microsoft.portable-executable"},
      {"p.zip", "PK\x03\x04", "application/zip"},
      {"noext", wasm, "application/wasm"},
      {"x.dat", "\x89PNG\r\n\x1a\n", "image/png"},
      // Without a match.
      {"noext", "plain", "application/octet-stream"},
      {"blob.bin", "plain", "application/octet-stream"},
      {"icon.ico", "????", "image/vnd.microsoft.icon"},
      {"clip.mp4", "????", "video/mp4"},
      {"doc.rtf", "{\\rtf", "application/rtf"},
      {"thing.unknown", "????", "text/html"},
      // A byte order mark marks text: the search ends without a type.
      {"thing.unknown", "\xef\xbb\xbf" "FWS", "text/html"},
      {"", "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type(c.path, reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.type)
        << "path " << c.path;
  }
}

}  // namespace
