// Writes the generated movies other tests serve: make-runtime-fixtures DIR.
#include <cstdio>
#include <string>

#include "fixture_movies.h"

static bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that it happens even after a short write. Its own result counts too,
  // since buffered bytes may reach the disk only then and can still fail.
  return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-runtime-fixtures DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  // The chain stops at the first file that fails; those written before it stay. Exit code 1 means
  // a failed write, 2 a wrong command line.
  if (!save(dir + "/timeline.swf", brelvin::test::timeline_movie()) ||
      !save(dir + "/stress.swf", brelvin::test::stress_movie(300)) ||
      !save(dir + "/navigate-as2.swf", brelvin::test::navigate_movie()) ||
      !save(dir + "/sound.swf", brelvin::test::sound_movie()) ||
      !save(dir + "/stuck.swf", brelvin::test::stuck_movie()) ||
      !save(dir + "/text.swf", brelvin::test::text_movie())) {
    std::fprintf(stderr, "make-runtime-fixtures: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
