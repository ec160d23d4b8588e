// Runaway scripts, malformed blocks and memory: the machine stops what must
// stop, reports it, and the next block runs.
#include <gtest/gtest.h>

#include "script_runner.h"
#include "small_stack.h"

namespace brelvin::avm1::test {
namespace {

// Feeds the machine scripts that never end, exhaust a resource or are malformed, and checks what
// it reports and what it still runs. A Runner assembles listings and runs them on one machine,
// gathering traces and errors across chained runs, so a second block tracing "ok" shows that the
// machine survived the first. This helper looks for a piece of a message in those errors and is
// false for an empty list. The Memory tests compare counts of live heap cells before and after a
// script instead.
bool any_contains(const std::vector<std::string>& lines, const std::string& needle) {
  for (auto& l : lines)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

TEST(Limits, RunawayLoopIsStoppedAndTheMovieGoesOn) {
  // The loop has no exit of its own, so the 50 ms budget is what ends it.
  Runner r(7, /*budget_ms=*/50);
  r.run("loop:\njump loop").run(R"(push "next"; trace)");
  const auto& t = r.result().traces;
  // Fatal on purpose: the lines below index both entries. The time limit message arrives among the
  // traces here, ahead of the second block's line.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NE(t[0].find("running for more than"), std::string::npos) << t[0];
  EXPECT_EQ(t[1], "next");
}

// The function calls itself with no end condition. The error must end the whole block and not just
// the innermost call, otherwise "unreached" would be traced as well.
TEST(Limits, DeepRecursionIsAnErrorNotACrash) {
  Runner r(7);
  r.run(R"(definefunction f {
             push 0, "f"; callfunction; return
           }
           push 0, "f"; callfunction; push "unreached"; trace)")
      .run(R"(push "ok"; trace)");
  EXPECT_EQ(r.result().joined(), "ok");
  EXPECT_TRUE(any_contains(r.result().errors, "nested too deeply"));
}

// Each pass leaves one more value on the stack and nothing takes it off, so the stack limit is met
// however small the values are.
TEST(Limits, EndlessPushesFillTheStackAndStop) {
  Runner r(7);
  r.run("loop:\npush 1\njump loop").run(R"(push "ok"; trace)");
  EXPECT_EQ(r.result().joined(), "ok");
  EXPECT_TRUE(any_contains(r.result().errors, "stack is full"));
}

// Each pass stores s + s back into s, so the length goes 1, 2, 4, 8 and so on, and thirty passes
// would already make over a billion characters. The length limit has to stop this, since so few
// passes take little script time.
TEST(Limits, DoublingAStringStopsAtTheLimit) {
  Runner r(7);
  r.run(R"(push "s", "x"; setvariable
           loop:
           push "s", "s"; getvariable; push "s"; getvariable; add2; setvariable
           jump loop)")
      .run(R"(push "ok"; trace)");
  EXPECT_EQ(r.result().joined(), "ok");
  EXPECT_TRUE(any_contains(r.result().errors, "string grew past"));
}

// Built-ins that walk nested content, on the WebAssembly module's 1 MiB
// stack: a cycle is written empty, nesting past the call depth stops the
// block with an error, and the next block runs.
TEST(Limits, NestedOrCyclicContentInBuiltinsNeverOverflowsTheNativeStack) {
  struct Case {
    const char* name;
    std::string listing;
    // All trace lines joined by newlines, including the "ok" of the block that runs afterwards.
    const char* traced;
    const char* error;  // a part of the error reported, or null for none
  };
  // r:1 = "<a>" * 2^17 + "</a>" * 2^17, by doubling.
  const std::string deep_markup = R"(push "<a>"; storeregister 1; pop; push "</a>"; storeregister 2; pop
      push 17; storeregister 3; pop
      double:
      push r:1, r:1; add2; storeregister 1; pop; push r:2, r:2; add2; storeregister 2; pop
      push r:3; decrement; storeregister 3; push 0; greater; if double
      push r:1, r:2; add2; storeregister 1; pop
)";
  // A cycle is cut where an array meets itself again: the first case writes 1, a comma and
  // nothing, giving "1,". In the second, both arrays come out as "x,", whichever one the writing
  // starts from. In the XML case 1792 is 256 kept levels times the 7 characters of "<a></a>".
  const Case cases[] = {
      {"an array holding itself",
       R"(push 0; initarray; storeregister 1; pop
          push r:1, 0, 1; setmember; push r:1, 1, r:1; setmember
          push r:1; trace)",
       "1,\nok", nullptr},
      {"two arrays holding each other",
       R"(push 0; initarray; storeregister 1; pop; push r:1, 1; initarray; storeregister 2; pop
          push r:1, 0, "x"; setmember; push r:1, 1, r:2; setmember
          push r:2; trace; push r:1; trace)",
       "x,\nx,\nok", nullptr},
      {"an array nested 100,000 deep",
       R"(push 0; initarray; storeregister 1; pop; push 100000; storeregister 2; pop
          nest:
          push r:1, 1; initarray; storeregister 1; pop
          push r:2; decrement; storeregister 2; push 0; greater; if nest
          push r:1; trace; push "unreached"; trace)",
       "ok", "nested too deeply"},
      // The parser keeps the first 256 levels and reports a malformed document.
      {"XML text nested 131,072 deep and written out",
       deep_markup + R"(push r:1, 1, "XML"; newobject; storeregister 3; push "status"; getmember; trace
          push 0, r:3; push "toString"; callmethod; push "length"; getmember; trace)",
       "-6\n1792\nok", nullptr},
  };
  for (const Case& c : cases) {
    Runner r(7);
    // Both blocks run inside the small stack call, since the point is how much native stack the
    // built-ins use. If that call reports failure the test ends, as the results below would mean
    // nothing.
    ASSERT_TRUE(brelvin::test::on_small_stack([&] { r.run(c.listing).run(R"(push "ok"; trace)"); })) << c.name;
    // Checked apart from the script errors, so that a mistake in a listing shows up as what it is.
    EXPECT_EQ(r.result().assembly_error, "") << c.name;
    EXPECT_EQ(r.result().joined(), c.traced) << c.name;
    if (c.error) EXPECT_TRUE(any_contains(r.result().errors, c.error)) << c.name;
    else EXPECT_TRUE(r.result().errors.empty()) << c.name << ": " << (r.result().errors.empty() ? "" : r.result().errors[0]);
  }
}

TEST(Limits, AnAllocationLoopStopsAtTheMemoryCap) {
  // The cap works by counting allocations, so there is nothing to test in a build that cannot
  // count them.
  if (!MemoryBudget::counting()) GTEST_SKIP() << "this build's allocator is the sanitizer's";
  // 32 shifted left by 20 is 33,554,432 bytes, the 32 MiB the error text names. The budget is
  // declared outside the block so that it outlives the Runner that points to it.
  MemoryBudget memory(32u << 20);
  {
    Runner r(7, 5000, 1u << 20, &memory);
    // Every new array is pushed into the one held by register 1, so all of them stay reachable and
    // collecting cannot free any.
    r.run(R"(push 0; initarray; storeregister 1; pop
             loop:
             push 0; initarray; push 1, r:1, "push"; callmethod; pop
             jump loop)")
        .run(R"(push "ok"; trace)");
    EXPECT_EQ(r.result().joined(), "ok");
    EXPECT_TRUE(any_contains(r.result().errors, "memory cap of 32 MiB")) << r.result().errors.size();
    EXPECT_TRUE(memory.reached());
  }
  // Garbage alone never meets the cap: it is collected first.
  MemoryBudget roomy(32u << 20);
  // A separate budget and machine, so nothing from the capped run counts here.
  Runner r(7, 5000, 1u << 20, &roomy);
  // The same kind of array is made 300,000 times but dropped at once. Without collection the cap
  // would leave only about 111 bytes for each.
  r.run(R"(push 0; storeregister 2; pop
           loop:
           push 0; initarray; pop
           push r:2, 1; add2; storeregister 2
           push 300000; less2; if loop
           push "done"; trace)");
  EXPECT_EQ(r.result().joined(), "done");
  EXPECT_FALSE(roomy.reached());
}

TEST(Limits, EnumeratingAHugeSparseArrayIsQuick) {
  // A million holes and two elements: only the elements are listed, and
  // the listing does not compare every name with every other.
  Runner r(7, /*budget_ms=*/2000);
  // The enumeration puts a null beneath the names, and the loop ends when it takes that null off.
  // Names come off with the latest added first, hence 999999 before 5.
  r.run(R"(push 1000000, 1, "Array"; newobject; storeregister 1; pop
           push r:1; push 5, "a"; setmember
           push r:1; push 999999, "b"; setmember
           push r:1; enumerate2
           loop:
           storeregister 0; push null; equals2; if done
           push r:0; trace; jump loop
           done:)");
  EXPECT_EQ(r.result().joined(), "999999\n5");
  EXPECT_TRUE(r.result().errors.empty());
}

// Missing operands read as undefined and raise no error. The first trace therefore prints
// undefined, and add2 adds two undefined values, which gives NaN in version 7.
TEST(Limits, PoppingAnEmptyStackGivesUndefined) {
  Runner r(7);
  r.run("pop; pop; trace; add2; trace");
  EXPECT_EQ(r.result().joined(), "undefined\nNaN");
}

// A raw block and a part of the error it must cause. In jump_into_an_action the jump fills bytes 7
// to 11, so its offset counts from byte 12. 0xFFF7 is -9, which lands on byte 3, inside the data
// of the first Push. In jump_past_the_end 12 + 0x40 is 76, far outside a block of 13 bytes.
struct BadBlock {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* why;
};

class Malformed : public ::testing::TestWithParam<BadBlock> {};

// The bytes go straight to the machine, not through a listing. Matching the reason matters too,
// since a block turned down for some other fault would leave the traces just as empty.
TEST_P(Malformed, BlockIsRejectedBeforeItRuns) {
  Runner r(7);
  std::vector<std::string> errors;
  const BadBlock& b = GetParam();
  // Each block starts by tracing, so a block that ran at all would show.
  r.machine().run_actions(ByteSpan(b.bytes.data(), b.bytes.size()), r.machine().root);
  EXPECT_TRUE(r.result().traces.empty());
  EXPECT_TRUE(any_contains(r.result().errors, b.why)) << (r.result().errors.empty() ? "" : r.result().errors[0]);
}

// Push "a"; Trace = 96 03 00 00 61 00 26
INSTANTIATE_TEST_SUITE_P(
    Blocks, Malformed,
    ::testing::Values(
        BadBlock{"jump_into_an_action", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x99, 2, 0, 0xF7, 0xFF, 0}, "middle of an action"},
        BadBlock{"jump_past_the_end", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x99, 2, 0, 0x40, 0, 0}, "past the block"},
        BadBlock{"record_longer_than_block", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x96, 0x20, 0}, "longer than its block"},
        BadBlock{"unterminated_string", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x96, 2, 0, 0, 'a', 0}, "malformed Push"},
        BadBlock{"function_body_past_end", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x9B, 5, 0, 0, 0, 0, 0x10, 0, 0}, "past the block"},
        BadBlock{"pool_count_too_large", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x88, 2, 0, 0xFF, 0xFF, 0}, "constant pool"},
        BadBlock{"unknown_push_type", {0x96, 3, 0, 0, 'a', 0, 0x26, 0x96, 1, 0, 0x33, 0}, "push type"}),
    [](const auto& info) { return std::string(info.param.name); });

// An index past the pool is settled when the push runs, not when the block is checked, so the
// first trace still appears and the block goes on to its end.
TEST(Limits, ConstantIndexOutsideThePoolPushesUndefined) {
  Runner r(7);
  r.run(R"(constantpool "a"; push c:0; trace; push c:5; trace)");
  EXPECT_EQ(r.result().joined(), "a\nundefined");
}

TEST(Memory, GarbageIsCollectedAcrossALongMovie) {
  Runner r(7);
  // A linked list kept alive through a global, and garbage made every frame.
  r.run(R"(push "_global"; getvariable; push "keep", "v", 42, 1; initobject; setmember)");
  Heap& heap = r.machine().heap();
  // Collect before measuring, so garbage left from setting up does not raise the baseline and hide
  // a leak.
  heap.collect();
  size_t baseline = heap.live_cells();
  // 300 frames of 200 passes make 60,000 objects and as many arrays, far above the 64 cells of
  // slack allowed below.
  for (int frame = 0; frame < 300; ++frame) {
    // The variable tmp is overwritten on each pass, so only its latest object stays reachable. The
    // array is popped at once and never has an owner.
    r.run(R"(push "i", 0; setvariable
             loop:
             push "i"; getvariable; push 200; less2; not; if done
             push "tmp", "a", 1, "b", "text", 2; initobject; setvariable
             push 0, 1, 2, 3; initarray; pop
             push "i", "i"; getvariable; increment; setvariable
             jump loop
             done:)");
  }
  heap.collect();
  EXPECT_LT(heap.live_cells(), baseline + 64);
  EXPECT_GT(heap.collections(), 1u);
  // The other half of the check: the object held by the global must have lived through every
  // collection.
  r.run(R"(push "keep"; getvariable; push "v"; getmember; trace)");
  EXPECT_EQ(r.result().joined(), "42");
}

TEST(Memory, CyclesAndPrototypeLoopsAreCollectedAndDoNotHang) {
  Runner r(7);
  Heap& heap = r.machine().heap();
  heap.collect();
  size_t baseline = heap.live_cells();
  // Each object becomes the other's prototype, so looking up "missing" would circle for ever
  // unless the walk is bounded. Clearing both variables then leaves the pair held only by each
  // other, which the collection below must still free.
  r.run(R"(push "a", 0; initobject; setvariable; push "b", 0; initobject; setvariable
           push "a"; getvariable; push "__proto__"; push "b"; getvariable; setmember
           push "b"; getvariable; push "__proto__"; push "a"; getvariable; setmember
           push "a"; getvariable; push "missing"; getmember; trace
           push "a", undefined; setvariable; push "b", undefined; setvariable)");
  heap.collect();
  EXPECT_EQ(r.result().joined(), "undefined");
  EXPECT_LT(heap.live_cells(), baseline + 8);
}

}  // namespace
}  // namespace brelvin::avm1::test
