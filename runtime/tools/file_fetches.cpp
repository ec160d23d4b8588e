/*
 * Plays the part of the network for a movie's fetches, one step() per frame. A step drops
 * cancelled downloads, opens the new ones by reading the whole file into memory, then passes on a
 * share of every open download. A request that can't be opened is ended with the reason and
 * doesn't join the list.
 */
#include "file_fetches.h"

#include <algorithm>

#include "display/stage.h"
#include "file_bytes.h"

namespace brelvin::tools {

std::string FileFetches::path_for(const std::string& url) const {
  std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
  // The query is no part of the file name: "a.flv?x=1" in folder "m" becomes "m/a.flv".
  size_t query = path.find_first_of("?#");
  if (query != std::string::npos) path.resize(query);
  if (path.empty() || path[0] == '/' || movie_dir_.empty()) return path;
  return movie_dir_ + "/" + path;
}

void FileFetches::step(display::Fetches& fetches) {
  for (uint32_t id : fetches.take_cancelled())
    downloads_.erase(std::remove_if(downloads_.begin(), downloads_.end(), [id](const Download& d) { return d.id == id; }),
                     downloads_.end());
  for (const display::FetchRequest& request : fetches.take_started()) {
    std::string scheme = display::url_scheme(request.url);
    if (!scheme.empty() && scheme != "file") {
      fetches.ended(request.id, "no network in the tools: " + request.url);
      continue;
    }
    Download d{request.id, {}, 0};
    std::string error;
    if (!read_file(path_for(request.url), d.bytes, error)) {
      fetches.ended(request.id, error);
      continue;
    }
    // A start past the end is clamped, so the subtraction of at from the size below can't wrap.
    d.at = std::min(size_t(request.from), d.bytes.size());
    // The size reported is the whole file's, even when the data starts further in.
    fetches.opened(request.id, request.from ? 206 : 200, int64_t(d.bytes.size()), true);
    downloads_.push_back(std::move(d));
  }
  // Answers may start new requests (a seek): those wait for the next step.
  std::vector<Download> moving = std::move(downloads_);
  // A moved-from vector has no promised content, so it is emptied before unfinished downloads are
  // put back.
  downloads_.clear();
  for (Download& d : moving) {
    size_t n = rate_ ? std::min(rate_, d.bytes.size() - d.at) : d.bytes.size() - d.at;
    if (n) fetches.data(d.id, {d.bytes.data() + d.at, n});
    d.at += n;
    if (d.at < d.bytes.size()) downloads_.push_back(std::move(d));
    else fetches.ended(d.id, "");
  }
}

}  // namespace brelvin::tools
