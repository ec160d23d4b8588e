// Loads for the native tools: a movie's requests are answered from files,
// but only from the folders it was given (the movie's own folder, --base).
// A rate holds each file back to that many bytes per step(), so a movie
// sees a download in progress.
#pragma once
#include <string>
#include <vector>

#include "display/loading.h"

namespace brelvin::tools {

class FileLoads : public display::LoadBackend {
 public:
  // Folders the movie may read from; relative ones are taken from the
  // working folder.
  // bytes_per_step 0: a file is answered whole when it is asked for.
  explicit FileLoads(std::vector<std::string> folders, size_t bytes_per_step = 0);
  void start(uint32_t id, const display::LoadRequest& request, display::Loads& loads) override;
  void cancel(uint32_t id) override;
  // Moves every held-back file on by one step's share.
  void step();

 private:
  struct Pending {
    uint32_t id;
    display::Loads* loads;
    std::vector<uint8_t> bytes;
    size_t at, end;
  };
  std::vector<std::string> folders_;  // absolute, each ending in "/"
  size_t rate_;
  std::vector<Pending> pending_;
};

// "file://" + the absolute path, percent-encoded where an address needs it.
std::string file_url(const std::string& path);

}  // namespace brelvin::tools
