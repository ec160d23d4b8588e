#include "file_loads.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "file_bytes.h"

namespace brelvin::tools {

namespace {

std::string absolute_path(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath resolves links and ".." and fails for a path that doesn't exist, so an empty result
  // also means "no such file".
  if (realpath(path.c_str(), buffer)) return buffer;
  return {};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 32 folds capitals onto small letters: 'F' becomes 'f' and gives 15.
  if ((c | 32) >= 'a' && (c | 32) <= 'f') return (c | 32) - 'a' + 10;
  return -1;
}

// The file a resolved address names, or "" when it names none.
std::string address_path(const std::string& url) {
  std::string rest;
  if (url.compare(0, 7, "file://") == 0) rest = url.substr(7);
  else if (url.find(':') == std::string::npos || url.find(':') > url.find('/')) rest = url;
  else return {};
  // The query is cut before decoding, so an escaped "%3F" stays in the file name as a question
  // mark.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands.
    int hi = i + 2 < rest.size() && rest[i] == '%' ? hex_digit(rest[i + 1]) : -1;
    int lo = hi >= 0 ? hex_digit(rest[i + 2]) : -1;
    if (lo >= 0) {
      path += char(hi * 16 + lo);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

}  // namespace

std::string file_url(const std::string& path) {
  std::string abs = absolute_path(path);
  if (abs.empty()) abs = path;
  std::string url = "file://";
  static const char* kHex = "0123456789ABCDEF";
  for (unsigned char c : abs) {
    if (c <= ' ' || c == '%' || c == '?' || c == '#' || c >= 0x7f) {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    } else {
      url += char(c);
    }
  }
  return url;
}

FileLoads::FileLoads(std::vector<std::string> folders, size_t bytes_per_step) : rate_(bytes_per_step) {
  for (const std::string& f : folders) {
    std::string abs = absolute_path(f);
    if (abs.empty()) continue;
    // The closing slash makes the prefix test in start() stop at a folder boundary: "/m/" doesn't
    // match "/m2/x".
    if (abs.back() != '/') abs += '/';
    folders_.push_back(abs);
  }
}

void FileLoads::start(uint32_t id, const display::LoadRequest& request, display::Loads& loads) {
  std::string path = address_path(request.url);
  if (path.empty()) {
    loads.finish(id, display::LoadError::Io, "only files can be loaded here: " + request.url);
    return;
  }
  std::string abs = absolute_path(path);
  if (abs.empty()) {
    loads.finish(id, display::LoadError::Io, "no such file: " + path);
    return;
  }
  bool inside = false;
  for (const std::string& f : folders_) inside = inside || abs.compare(0, f.size(), f) == 0;
  if (!inside) {
    loads.finish(id, display::LoadError::Security, "outside the movie's folders: " + abs);
    return;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_file(abs, bytes, error)) {
    loads.finish(id, display::LoadError::Io, error);
    return;
  }
  size_t begin = 0, end = bytes.size();
  if (request.range_start >= 0) {
    begin = std::min(bytes.size(), size_t(request.range_start));
    // range_end is inclusive, hence the + 1: 0 to 99 is 100 bytes. A negative end means up to the
    // end of the file.
    if (request.range_end >= 0) end = std::min(bytes.size(), size_t(request.range_end) + 1);
    // An end before the start gives an empty range instead of a negative length.
    end = std::max(begin, end);
  }
  loads.respond(id, {0, int64_t(end - begin), file_url(abs)});
  if (rate_) {
    pending_.push_back({id, &loads, std::move(bytes), begin, end});
    return;
  }
  // In pieces, so progress events and progressive decoders see a stream.
  constexpr size_t kChunk = 64 * 1024;
  for (size_t at = begin; at < end; at += kChunk)
    loads.data(id, {bytes.data() + at, std::min(kChunk, end - at)});
  loads.finish(id, display::LoadError::None);
}

void FileLoads::cancel(uint32_t id) {
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; }),
                 pending_.end());
}

void FileLoads::step() {
  for (Pending& p : pending_) {
    // The last share is what is left: at 40 bytes a step, 100 bytes go out as 40, 40 and 20.
    size_t n = std::min(rate_, p.end - p.at);
    if (n) p.loads->data(p.id, {p.bytes.data() + p.at, n});
    p.at += n;
    if (p.at == p.end) p.loads->finish(p.id, display::LoadError::None);
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.at == p.end; }),
                 pending_.end());
}

}  // namespace brelvin::tools
