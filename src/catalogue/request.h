// Maps a page request address to a catalogue entry and builds the response
// that the web view (or the loopback page server) returns for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/entry_cache.h"

namespace vantreo::catalogue {

// The private origin the host serves its pages under; fixed across runs.
inline constexpr std::string_view kPageScheme = "vantreo";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "vantreo://app";

// The requested path of an address: query and fragment cut, origin removed,
// one trailing "/" removed, percent-decoded (invalid input replaced), leading
// "/" removed; "index.html" when nothing is left.
std::string requested_path(std::string_view address);

// Percent-decodes as UTF-8: malformed escapes stay as they are, invalid UTF-8
// becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);

struct Mapping {
  std::string requested;    // the requested path
  const Entry* entry;       // the first key found, or nullptr
};
Mapping map_request(const Catalogue& catalogue, std::string_view address);

struct Response {
  bool ok = false;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  SharedBytes body;   // never null when ok
  std::string error;  // "asset not found: …" or a decompression failure
};

// The same answer for every method: HEAD gets GET's status and headers. The
// file comes through `cache`.
Response respond(const Catalogue& catalogue, EntryCache& cache, std::string_view address,
                 std::string_view page_origin);

}  // namespace vantreo::catalogue
