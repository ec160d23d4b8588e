// Writes the ABC blocks of the given SWF files into a directory: the
// fuzzer's starting corpus. With --stage, each file's document class and
// its blocks as one "<class>\0<ABC>" input of the stage fuzzer.
#include <cstdio>
#include <string>

#include "swf_abc.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: avm2-fuzz-seeds [--stage] DIR FILE.swf...\n");
    return 2;
  }
  bool stage = std::string(argv[1]) == "--stage";
  if (stage && argc < 4) return 2;
  const char* dir = argv[stage ? 2 : 1];
  int n = 0;
  for (int i = stage ? 3 : 2; i < argc; ++i) {
    avm2_test::SwfScripts s = avm2_test::swf_scripts(avm2_test::read_file(argv[i]));
    if (stage) {
      std::string root;
      for (auto& [id, name] : s.symbols)
        if (id == 0) root = name;
      if (root.empty() || s.abc_blocks.size() != 1) continue;
      std::string path = std::string(dir) + "/stage-" + std::to_string(n++) + ".in";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(root.c_str(), 1, root.size() + 1, f);
      std::fwrite(s.abc_blocks[0].data(), 1, s.abc_blocks[0].size(), f);
      std::fclose(f);
      continue;
    }
    for (auto& block : s.abc_blocks) {
      std::string path = std::string(dir) + "/seed-" + std::to_string(n++) + ".abc";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(block.data(), 1, block.size(), f);
      std::fclose(f);
    }
  }
  return n ? 0 : 1;
}
