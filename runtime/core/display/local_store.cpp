/*
 * Builds the storage key of a shared object from the movie's address, an optional shorter path and
 * the object's name, returning an empty key on refusal.
 */
#include "display/local_store.h"

namespace brelvin::display {

std::string shared_object_key(std::string_view movie_url, std::string_view name, std::string_view local_path) {
  if (name.empty() || name.size() > 256) return {};
  for (char c : name)
    if (c == '~' || c == '%' || c == '&' || c == '\\' || c == ';' || c == ':' || c == '"' || c == '\'' || c == ',' ||
        c == '<' || c == '>' || c == '?' || c == '#' || c == ' ' || static_cast<unsigned char>(c) < 32)
      return {};
  std::string_view url = movie_url.substr(0, movie_url.find_first_of("?#"));
  size_t scheme = url.find("://");
  size_t path_at = scheme == std::string_view::npos ? 0 : url.find('/', scheme + 3);
  if (path_at == std::string_view::npos) path_at = url.size();
  std::string_view origin = url.substr(0, path_at), path = url.substr(path_at);
  if (!local_path.empty()) {
    // Only a folder on the way to the movie itself.
    if (path.compare(0, local_path.size(), local_path) != 0) return {};
    path = local_path;
  }
  return std::string(origin) + std::string(path) + "#" + std::string(name);
}

}  // namespace brelvin::display
