// The tools answer a movie's downloads from files: an address is a path
// relative to the movie's folder (or absolute, or a file: address); network
// addresses fail, as there is no network here. A rate limits how much of a
// file arrives per frame, so a movie sees a download in progress.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/fetches.h"

namespace brelvin::tools {

class FileFetches {
 public:
  // bytes_per_frame 0: each file arrives whole, in the frame it was asked for.
  FileFetches(std::string movie_dir, size_t bytes_per_frame)
      : movie_dir_(std::move(movie_dir)), rate_(bytes_per_frame) {}
  // Starts what the movie asked for since the last call and moves every
  // download on by one frame's share.
  void step(display::Fetches& fetches);

 private:
  struct Download {
    uint32_t id;
    std::vector<uint8_t> bytes;
    size_t at;
  };
  std::string path_for(const std::string& url) const;

  std::string movie_dir_;
  size_t rate_;
  std::vector<Download> downloads_;
};

}  // namespace brelvin::tools
