// Writes a few assembled action blocks as starting points for the fuzzer:
// functions, exceptions, with, enumeration, so mutations begin inside the
// interesting decoders instead of at random bytes.
#include <cstdio>
#include <string>

#include "assembler.h"
#include "fuzz_stage_seeds.h"

// With a second folder, the stage fuzzer's seeds (plain action blocks).
int write_stage_seeds(const char* dir) {
  // Counts listings from zero, both for the file names and for the number in an assembly error.
  int n = 0;
  for (const char* l : brelvin::avm1::test::kStageSeedListings) {
    auto a = brelvin::avm1::test::assemble(l);
    if (!a.ok()) {
      std::fprintf(stderr, "stage seed %d: %s\n", n, a.error.c_str());
      return 1;
    }
    // The number advances only here, after a listing has assembled, so an error message names the
    // same index the file would have had.
    std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(a.bytes.data(), 1, a.bytes.size(), f);
    std::fclose(f);
  }
  return 0;
}

// Returns 2 when no folder is given and 1 when a listing does not assemble or a file does not
// open. Stage seeds go first, so a failure there ends the run before any block seed is written.
// Both folders must already exist, because fopen does not create them.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2 && write_stage_seeds(argv[2]) != 0) return 1;
  const char* listings[] = {
      R"(constantpool "a" "b"; push c:0, 1; setvariable; push c:0; getvariable; trace)",
      R"(definefunction2 f regs=3 flags=this,args,super,root,parent,global params=1:x {
           push r:1, r:2; add2; return
         }
         push 2, 1, 2, "f"; callfunction; trace)",
      R"(try catch=e {
           push "x"; throw
         } catch {
           push "e"; getvariable; trace
         } finally {
           push 1; trace
         })",
      R"(push "o", "a", 1, 1; initobject; setvariable; push "o"; getvariable
         with {
           push "a"; getvariable; trace
         }
         push "o"; enumerate
         l:
         storeregister 0; push null; equals2; if d; jump l
         d:)",
      R"(definefunction A {
         }
         definefunction B {
           push 0, "super"; getvariable; push undefined; callmethod; pop
         }
         push "B"; getvariable; push "A"; getvariable; extends; push "b", 0, "B"; newobject; setvariable)",
  };
  int n = 0;
  for (const char* l : listings) {
    auto a = brelvin::avm1::test::assemble(l);
    if (!a.ok()) {
      std::fprintf(stderr, "seed %d: %s\n", n, a.error.c_str());
      return 1;
    }
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    // The block fuzzer takes the first byte of its input for the version and runs the rest, so a
    // byte has to come before the block. Stage seeds have none, because that fuzzer uses its whole
    // input as actions.
    unsigned char version = 7;
    std::fwrite(&version, 1, 1, f);
    std::fwrite(a.bytes.data(), 1, a.bytes.size(), f);
    std::fclose(f);
  }
  return 0;
}
