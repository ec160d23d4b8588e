// Shared libraries: ImportAssets names symbols another movie exports; once
// that movie has arrived through the loading service, the importing movie's
// ids stand for the library's definitions. A movie with imports waits on
// its first frame until every library it names has arrived or failed.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "swf/movie.h"

namespace brelvin::display {

class Stage;

class Imports {
 public:
  // Starts the movie's library loads the first time; true while any runs.
  bool waiting(Stage& stage, const std::shared_ptr<const swf::Movie>& movie);
  // The library definition an imported id stands for; false when the id is
  // not imported or its library did not provide it.
  bool resolve(const swf::Movie& movie, uint16_t id, std::shared_ptr<const swf::Movie>& library,
               uint16_t& library_id) const;

 private:
  void arrived(Stage& stage, const std::shared_ptr<const swf::Movie>& movie, const std::string& url,
               std::shared_ptr<const swf::Movie> library);

  std::set<const swf::Movie*> started_;
  std::map<const swf::Movie*, int> loads_left_;
  std::map<std::pair<const swf::Movie*, uint16_t>, std::pair<std::shared_ptr<const swf::Movie>, uint16_t>> links_;
};

}  // namespace brelvin::display
