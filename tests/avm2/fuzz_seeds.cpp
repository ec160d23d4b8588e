// Writes the ABC blocks of the given SWF files into a directory: the
// fuzzer's starting corpus.
#include <cstdio>
#include <string>

#include "swf_abc.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: avm2-fuzz-seeds DIR FILE.swf...\n");
    return 2;
  }
  int n = 0;
  for (int i = 2; i < argc; ++i) {
    avm2_test::SwfScripts s = avm2_test::swf_scripts(avm2_test::read_file(argv[i]));
    for (auto& block : s.abc_blocks) {
      std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".abc";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(block.data(), 1, block.size(), f);
      std::fclose(f);
    }
  }
  return n ? 0 : 1;
}
