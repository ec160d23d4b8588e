// Prints the verified, disassembled ABC blocks of a SWF file.
#include <cstdio>

#include "avm2/abc.h"
#include "swf_abc.h"

using namespace brelvin::avm2;

// Loads the SWF named by the first argument, prints its symbols, then for each ABC block its
// classes followed by the disassembly of its method bodies. The exit status is 2 without an
// argument, 1 when the file or any block fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) { std::fprintf(stderr, "usage: avm2-abc-dump FILE.swf\n"); return 2; }
  avm2_test::SwfScripts swf = avm2_test::swf_scripts(avm2_test::read_file(argv[1]));
  if (!swf.error.empty()) { std::fprintf(stderr, "%s\n", swf.error.c_str()); return 1; }
  for (auto& [id, name] : swf.symbols) std::printf("symbol %u %s\n", id, name.c_str());
  int status = 0;
  for (auto& block : swf.abc_blocks) {
    AbcResult r = parse_abc(block.data(), block.size());
    // A block that does not parse marks the run as failed, but the blocks after it are still
    // printed.
    if (!r.abc) { std::printf("error: %s\n", r.error.c_str()); status = 1; continue; }
    const AbcFile& abc = *r.abc;
    for (size_t i = 0; i < abc.instances.size(); ++i)
      std::printf("class %s extends %s%s%s\n", multiname_text(abc, abc.instances[i].name).c_str(),
                  multiname_text(abc, abc.instances[i].super_name).c_str(),
                  abc.instances[i].flags & kClassSealed ? " sealed" : " dynamic",
                  abc.instances[i].flags & kClassInterface ? " interface" : "");
    for (size_t i = 0; i < abc.bodies.size(); ++i) {
      // The number printed is the method's index, not the body's.
      const MethodInfo& m = abc.methods[abc.bodies[i].method];
      std::printf("method %u %s\n%s", abc.bodies[i].method, abc.strings[m.name].c_str(),
                  disassemble(abc, abc.bodies[i]).c_str());
    }
  }
  return status;
}
