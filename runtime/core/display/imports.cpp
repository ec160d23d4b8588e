/*
 * Loads the libraries a movie imports from and links its imported ids to their definitions. The
 * first call to waiting starts the loads, later calls only check how many are left, and each
 * arrival fills in links that resolve looks up.
 */
#include "display/imports.h"

#include "display/loaded_content.h"
#include "display/stage.h"

namespace brelvin::display {

bool Imports::waiting(Stage& stage, const std::shared_ptr<const swf::Movie>& movie) {
  if (movie->imports.empty()) return false;
  if (started_.insert(movie.get()).second) {
    // A set, so a library that provides several symbols is loaded once: three imports from two
    // URLs make two loads.
    std::set<std::string> urls;
    for (const swf::ImportEntry& e : movie->imports) urls.insert(e.url);
    // Set before any load starts, since each arrival counts it down.
    loads_left_[movie.get()] = int(urls.size());
    for (const std::string& url : urls) {
      LoadRequest request;
      request.url = url;
      request.referrer = movie->url;
      LoadCallbacks cb;
      // The stage owns both this table and the loads, and cancels the loads first.
      cb.on_complete = [this, &stage, movie, url](const LoadResult& r) {
        LoadedContent content;
        if (r.ok()) content = read_loaded_content({r.body.data(), r.body.size()}, r.final_url);
        if (!content.movie)
          stage.warn("shared library not loaded: " + url + " (" +
                     (r.ok() ? content.movie ? "" : "not a movie" : r.message.empty() ? "not found" : r.message) + ")");
        arrived(stage, movie, url, content.movie);
      };
      stage.loads().start(std::move(request), std::move(cb));
    }
  }
  auto it = loads_left_.find(movie.get());
  return it != loads_left_.end() && it->second > 0;
}

void Imports::arrived(Stage& stage, const std::shared_ptr<const swf::Movie>& movie, const std::string& url,
                      std::shared_ptr<const swf::Movie> library) {
  // Failed loads count down as well; otherwise the movie would wait forever.
  --loads_left_[movie.get()];
  if (!library) return;
  stage.keep_movie(library);
  for (const swf::ImportEntry& e : movie->imports) {
    if (e.url != url) continue;
    uint16_t id = library->exported_id(e.name);
    // Id 0 means the name is not exported; that import stays unlinked and resolve returns false
    // for it.
    if (!id) {
      stage.warn("shared library " + url + " exports no \"" + e.name + "\"");
      continue;
    }
    links_[{movie.get(), e.id}] = {library, id};
  }
}

bool Imports::resolve(const swf::Movie& movie, uint16_t id, std::shared_ptr<const swf::Movie>& library,
                      uint16_t& library_id) const {
  auto it = links_.find({&movie, id});
  if (it == links_.end()) return false;
  library = it->second.first;
  library_id = it->second.second;
  return true;
}

}  // namespace brelvin::display
