// Loads for the native tools: a movie's requests are answered from files,
// but only from the folders it was given (the movie's own folder, --base).
#pragma once
#include <string>
#include <vector>

#include "display/loading.h"

namespace brelvin::tools {

class FileLoads : public display::LoadBackend {
 public:
  // Folders the movie may read from; relative ones are taken from the
  // working folder.
  explicit FileLoads(std::vector<std::string> folders);
  void start(uint32_t id, const display::LoadRequest& request, display::Loads& loads) override;
  void cancel(uint32_t) override {}  // answers are complete when start returns

 private:
  std::vector<std::string> folders_;  // absolute, each ending in "/"
};

// "file://" + the absolute path, percent-encoded where an address needs it.
std::string file_url(const std::string& path);

}  // namespace brelvin::tools
