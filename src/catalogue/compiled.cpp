#include "catalogue/catalogue.h"
#include "catalogue/entry_cache.h"

namespace vantreo::catalogue {

const Catalogue& compiled() {
  static const Catalogue catalogue(compiled_table());
  return catalogue;
}

EntryCache& compiled_cache() {
  // Room for the converter core (about 32 MB) and the next largest entries.
  static EntryCache cache(std::size_t{64} << 20, std::size_t{256} << 10);
  return cache;
}

}  // namespace vantreo::catalogue
