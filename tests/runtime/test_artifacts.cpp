/*
 * Writes test pictures as PNG files under a directory fixed at compile time.
 */
#include "test_artifacts.h"

#include <filesystem>

#include "png_writer.h"

namespace brelvin::test {

std::string artifacts_dir() { return std::string(BRELVIN_TEST_ARTIFACTS) + "/runtime"; }

void save_png_artifact(const std::string& name, const uint8_t* rgba, int w, int h) {
  std::filesystem::path p = std::filesystem::path(artifacts_dir()) / name;
  std::error_code ec;
  // A name such as "text/a.png" gets its "text" folder here; with ec, a filesystem failure does
  // not throw.
  std::filesystem::create_directories(p.parent_path(), ec);
  std::string error;
  tools::write_png(p.string(), rgba, w, h, error);
}

}  // namespace brelvin::test
