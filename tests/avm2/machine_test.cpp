// The ABC parser and verifier on malformed blocks, and the machine's limits:
// time budget, recursion, collection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "abc_builder.h"
#include "small_stack.h"
#include "avm2/abc.h"
#include "avm2/machine.h"

using namespace brelvin::avm2;
using avm2_test::AbcBuilder;

namespace {

std::vector<uint8_t> code(std::initializer_list<int> bytes) {
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// A script initialiser running `body`.
std::vector<uint8_t> script(std::vector<uint8_t> body, uint32_t locals = 2, uint32_t max_stack = 8) {
  AbcBuilder b;
  b.methods.push_back({std::move(body), max_stack, locals, 0, 4, {}});
  return b.build();
}

struct Outcome {
  bool loaded;
  std::string error;
  std::vector<std::string> traces;
};

Outcome run(const std::vector<uint8_t>& abc, double budget_ms = 2000) {
  Options o;
  Outcome r{};
  o.on_trace = [&](std::string_view s) { r.traces.emplace_back(s); };
  o.script_time_budget_ms = budget_ms;
  Machine m(o);
  r.loaded = m.load_abc(abc.data(), abc.size(), r.error);
  return r;
}

TEST(AbcParse, MalformedBlocksFailWithAMessage) {
  std::vector<uint8_t> good = script(code({0x47}));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> wrong_version = good;
  wrong_version[2] = 45;
  // A string pool claiming 2^28 entries in a few bytes.
  std::vector<uint8_t> huge_pool = {16, 0, 46, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x01};
  std::vector<uint8_t> long_string = {16, 0, 46, 0, 0, 0, 0, 2, 100, 'a', 'b'};
  std::vector<uint8_t> bad_multiname = {16, 0, 46, 0, 0, 0, 0, 0, 0, 0, 2, 0x42, 0, 0};
  const Case cases[] = {
      {"empty", {}, "not an ABC block"},
      {"truncated", truncated, "truncated"},
      {"wrong major version", wrong_version, "major version 45"},
      {"huge pool count", huge_pool, ""},
      {"string past the end", long_string, ""},
      {"unknown multiname kind", bad_multiname, "unknown multiname kind"},
  };
  for (const Case& c : cases) {
    AbcResult r = parse_abc(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.abc, nullptr) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(AbcVerify, BadBodiesAreRefusedOneByOne) {
  AbcBuilder names;
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t locals, max_stack;
    const char* error;
  };
  const Case cases[] = {
      {"unknown opcode", code({0xFF, 0x47}), 2, 8, "unknown opcode 255"},
      {"branch into an instruction", code({0x10, 0x01, 0x00, 0x00, 0x24, 0x05, 0x47}), 2, 8, "middle of an instruction"},
      {"branch out of the body", code({0x10, 0x40, 0x00, 0x00, 0x47}), 2, 8, "out of the body"},
      {"stack underflow", code({0x29, 0x47}), 2, 8, "stack underflow"},
      {"register out of range", code({0x62, 0x05, 0x29, 0x47}), 2, 8, "register out of range"},
      {"scope underflow", code({0x1D, 0x47}), 2, 8, "scope stack underflow"},
      {"falls off the end", code({0x24, 0x01, 0x29}), 2, 8, "falls off the end"},
      {"string index out of range", code({0x2C, 0x09, 0x29, 0x47}), 2, 8, "string out of range"},
      {"truncated operand", code({0x47, 0x24}), 2, 8, "truncated"},
      {"unbalanced loop", code({0x24, 0x01, 0x10, 0xFA, 0xFF, 0xFF}), 2, 8, "stack depths"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> abc = script(c.body, c.locals, c.max_stack);
    AbcResult parsed = parse_abc(abc.data(), abc.size());
    ASSERT_NE(parsed.abc, nullptr) << c.what << ": " << parsed.error;
    const std::string& why = parsed.abc->bodies[0].verify_error;
    EXPECT_NE(why.find(c.error), std::string::npos) << c.what << ": " << why;
    Outcome r = run(abc);
    EXPECT_FALSE(r.loaded) << c.what;
    EXPECT_NE(r.error.find("VerifyError"), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(Machine, RunsAVerifiedScript) {
  AbcBuilder b;
  uint32_t trace = b.name("trace");
  // findpropstrict trace; pushbyte 40; pushbyte 2; add; callpropvoid trace 1; returnvoid
  b.methods.push_back({code({0x5D, static_cast<int>(trace), 0x24, 40, 0x24, 2, 0xA0, 0x4F, static_cast<int>(trace), 1, 0x47}), 8, 1, 0, 4, {}});
  Outcome r = run(b.build());
  EXPECT_TRUE(r.loaded) << r.error;
  EXPECT_EQ(r.traces, std::vector<std::string>{"42"});
}

// Two blocks: the first, marked lazy, defines `first` from `second`, which
// only the block after it defines; that block's entry script reads `first`,
// which runs the lazy one then. Run at once, the lazy block would fail.
TEST(Machine, LazyBlockRunsWhenALaterBlockNeedsIt) {
  // A block with one script slot whose initialiser starts with
  // getlocal0; pushscope.
  auto block = [](const char* slot) {
    AbcBuilder b;
    b.slots.push_back(slot);
    b.methods.push_back({{0xD0, 0x30}, 8, 1, 0, 4, {}});
    return b;
  };
  // first = "one " + second
  AbcBuilder lazy = block("first");
  uint32_t first = lazy.name("first"), second = lazy.name("second"), one = lazy.string("one ");
  lazy.methods[0].code.insert(lazy.methods[0].code.end(),
      {0xD0, 0x2C, static_cast<uint8_t>(one), 0x5D, static_cast<uint8_t>(second), 0x66, static_cast<uint8_t>(second),
       0xA0, 0x61, static_cast<uint8_t>(first), 0x47});
  // second = "two"; trace(first)
  AbcBuilder later = block("second");
  uint32_t l_first = later.name("first"), l_second = later.name("second"), trace = later.name("trace");
  uint32_t two = later.string("two");
  later.methods[0].code.insert(later.methods[0].code.end(),
      {0xD0, 0x2C, static_cast<uint8_t>(two), 0x61, static_cast<uint8_t>(l_second), 0x5D, static_cast<uint8_t>(trace),
       0x5D, static_cast<uint8_t>(l_first), 0x66, static_cast<uint8_t>(l_first), 0x4F, static_cast<uint8_t>(trace), 1,
       0x47});
  std::vector<uint8_t> a = lazy.build(), b = later.build();
  for (bool is_lazy : {true, false}) {
    Options o;
    std::vector<std::string> traces;
    o.on_trace = [&](std::string_view s) { traces.emplace_back(s); };
    Machine m(o);
    std::string error;
    bool loaded = m.load_abc(a.data(), a.size(), error, is_lazy);
    if (is_lazy) {
      EXPECT_TRUE(loaded) << error;
      EXPECT_TRUE(m.load_abc(b.data(), b.size(), error)) << error;
      EXPECT_EQ(traces, std::vector<std::string>{"one two"});
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find("#1065"), std::string::npos) << error;
    }
  }
}

TEST(Machine, RunawayLoopIsStoppedAndTheMachineGoesOn) {
  Options o;
  o.script_time_budget_ms = 50;
  Machine m(o);
  std::string error;
  std::vector<uint8_t> loop = script(code({0x09, 0x10, 0xFB, 0xFF, 0xFF}));
  EXPECT_FALSE(m.load_abc(loop.data(), loop.size(), error));
  EXPECT_NE(error.find("#1502"), std::string::npos) << error;
  // A catch inside the loop does not keep it alive either: the stop cannot be caught.
  AbcBuilder caught;
  caught.methods.push_back({code({0x09, 0x10, 0xFB, 0xFF, 0xFF, 0x47}), 8, 2, 0, 4, {{0, 5, 5, 0, 0}}});
  std::vector<uint8_t> bytes = caught.build();
  error.clear();
  EXPECT_FALSE(m.load_abc(bytes.data(), bytes.size(), error));
  EXPECT_NE(error.find("#1502"), std::string::npos) << error;
  std::vector<uint8_t> ok = script(code({0x47}));
  error.clear();
  EXPECT_TRUE(m.load_abc(ok.data(), ok.size(), error)) << error;
}

// Calls read the clock as back edges do: a recursion that never loops (two
// calls a level, 26 levels: minutes of work) is stopped by the budget.
TEST(Machine, RecursionWithoutALoopIsStoppedByTheBudget) {
  AbcBuilder b;
  b.slots.push_back("f");
  const int f = static_cast<int>(b.name("f"));
  // init: getlocal0 pushscope getglobalscope newfunction 1 setproperty f
  //       findpropstrict f pushbyte 26 callpropvoid f 1 returnvoid
  b.methods.push_back({code({0xD0, 0x30, 0x64, 0x40, 1, 0x61, f, 0x5D, f, 0x24, 26, 0x4F, f, 1, 0x47}), 8, 2, 0, 4, {}});
  // f(n): if (n > 0) { f(n - 1); f(n - 1); }
  //   getlocal1 pushbyte 0 ifngt +14 (findpropstrict f getlocal1 decrement_i callpropvoid f 1) x2 returnvoid
  std::vector<int> half = {0x5D, f, 0xD1, 0xC1, 0x4F, f, 1};
  std::vector<int> body = {0xD1, 0x24, 0, 0x0F, 14, 0, 0};
  body.insert(body.end(), half.begin(), half.end());
  body.insert(body.end(), half.begin(), half.end());
  body.push_back(0x47);
  b.methods.push_back({std::vector<uint8_t>(body.begin(), body.end()), 8, 2, 0, 4, {}, 1});
  Outcome r = run(b.build(), 50);
  EXPECT_FALSE(r.loaded);
  EXPECT_NE(r.error.find("#1502"), std::string::npos) << r.error;
}

TEST(Machine, EndlessRecursionIsAStackOverflowError) {
  AbcBuilder b;
  b.slots.push_back("f");
  uint32_t f = b.name("f");
  // init: getlocal0 pushscope getglobalscope newfunction 1 setproperty f
  //       findpropstrict f callpropvoid f 0 returnvoid
  b.methods.push_back({code({0xD0, 0x30, 0x64, 0x40, 1, 0x61, static_cast<int>(f), 0x5D, static_cast<int>(f), 0x4F,
                             static_cast<int>(f), 0, 0x47}),
                       8, 2, 0, 4, {}});
  // f: findpropstrict f callpropvoid f 0 returnvoid
  b.methods.push_back({code({0x5D, static_cast<int>(f), 0x4F, static_cast<int>(f), 0, 0x47}), 8, 1, 0, 4, {}});
  Outcome r = run(b.build());
  EXPECT_FALSE(r.loaded);
  EXPECT_NE(r.error.find("#1023"), std::string::npos) << r.error;
}

TEST(Machine, AnArrayHoldingItselfIsJoinedWithTheCycleEmpty) {
  AbcBuilder b;
  uint32_t push = b.name("push"), trace = b.name("trace"), x = b.string("x");
  // a = []; a.push("x"); a.push(a); trace(String(a))
  b.methods.push_back({code({0x5D, static_cast<int>(trace), 0x56, 0, 0x2A, 0x2C, static_cast<int>(x), 0x4F,
                             static_cast<int>(push), 1, 0x2A, 0x2A, 0x4F, static_cast<int>(push), 1, 0x70, 0x4F,
                             static_cast<int>(trace), 1, 0x47}),
                       8, 1, 0, 4, {}});
  Outcome r = run(b.build());
  EXPECT_TRUE(r.loaded) << r.error;
  EXPECT_EQ(r.traces, std::vector<std::string>{"x,"});
}

// One budget shared with the stage: a script that spends it stops the
// machine's scripts for good; later entries run nothing.
TEST(Machine, ASpentSharedBudgetStopsEveryLaterScript) {
  brelvin::ScriptBudget budget(50);
  Options o;
  o.budget = &budget;
  std::vector<std::string> traces;
  o.on_trace = [&](std::string_view s) { traces.emplace_back(s); };
  Machine m(o);
  std::string error;
  std::vector<uint8_t> loop = script(code({0x09, 0x10, 0xFB, 0xFF, 0xFF}));
  budget.begin_frame();
  EXPECT_FALSE(m.load_abc(loop.data(), loop.size(), error));
  EXPECT_NE(error.find("#1502"), std::string::npos) << error;
  EXPECT_TRUE(budget.stopped());
  AbcBuilder b;
  uint32_t trace = b.name("trace");
  b.methods.push_back({code({0x5D, static_cast<int>(trace), 0x24, 7, 0x4F, static_cast<int>(trace), 1, 0x47}), 8, 1, 0, 4, {}});
  std::vector<uint8_t> tracer = b.build();
  budget.begin_frame();
  error.clear();
  m.load_abc(tracer.data(), tracer.size(), error);
  EXPECT_TRUE(traces.empty());
}

// Built-ins that walk content or backtrack: a script error (or the time
// budget) ends them, never the native stack (1 MiB, as in the WebAssembly
// module) or the clock.
TEST(Machine, DeepOrCatastrophicContentInBuiltinsIsAScriptError) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> abc;
    const char* error;
    // Generous where the work is bounded (sanitizer builds are slow); short
    // where the budget is what ends the work.
    double budget_ms = 5000;
  };
  const Case cases[] = {
      {"JSON.stringify of an array nested 100,000 deep",
       [] {
         AbcBuilder b;
         b.ints.push_back(100000);
         uint32_t json = b.name("JSON"), stringify = b.name("stringify");
         // a = []; n = 100000; do { a = [a]; } while (--n); JSON.stringify(a)
         b.methods.push_back({code({0x56, 0, 0xD5, 0x2D, 1, 0xD6, 0x09, 0xD1, 0x56, 1, 0xD5, 0xC3, 2, 0xD2, 0x11, 0xF4,
                                    0xFF, 0xFF, 0x60, static_cast<int>(json), 0xD1, 0x4F, static_cast<int>(stringify), 1,
                                    0x47}),
                              8, 3, 0, 4, {}});
         return b.build();
       },
       "#1023"},
      {"JSON.parse of text nested 100,000 deep",
       [] {
         AbcBuilder b;
         uint32_t json = b.name("JSON"), parse = b.name("parse");
         uint32_t text = b.string(std::string(100000, '[') + std::string(100000, ']'));
         b.methods.push_back({code({0x60, static_cast<int>(json), 0x2C, static_cast<int>(text), 0x4F,
                                    static_cast<int>(parse), 1, 0x47}),
                              8, 1, 0, 4, {}});
         return b.build();
       },
       "SyntaxError"},
      {"a catastrophic regular expression",
       [] {
         AbcBuilder b;
         uint32_t regexp = b.name("RegExp"), test = b.name("test");
         uint32_t pattern = b.string("(a+)+$"), subject = b.string(std::string(200, 'a') + "!");
         // new RegExp("(a+)+$").test("aaa…!")
         b.methods.push_back({code({0x60, static_cast<int>(regexp), 0x2C, static_cast<int>(pattern), 0x42, 1, 0x2C,
                                    static_cast<int>(subject), 0x4F, static_cast<int>(test), 1, 0x47}),
                              8, 1, 0, 4, {}});
         return b.build();
       },
       "#1502", 200},
  };
  for (const Case& c : cases) {
    Outcome r{};
    ASSERT_TRUE(brelvin::test::on_small_stack([&] { r = run(c.abc(), c.budget_ms); })) << c.name;
    EXPECT_FALSE(r.loaded) << c.name;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
  }
}

TEST(Machine, CollectorFreesUnreachableObjects) {
  Machine m;
  // 20000 times: newobject 0; pop. locals: 1 = counter
  // pushshort 20000 setlocal1 | label: newobject 0 pop  getlocal1 decrement_i dup setlocal1 pushbyte 0 ifgt label | returnvoid
  std::vector<uint8_t> body = code({0x25, 0xA0, 0x9C, 0x01, 0xD5, 0x09, 0x55, 0x00, 0x29, 0xD1, 0xC1, 0x2A, 0xD5, 0x24, 0x00,
                                    0x17, 0xF2, 0xFF, 0xFF, 0x47});
  std::vector<uint8_t> abc = script(body, 2, 8);
  std::string error;
  ASSERT_TRUE(m.load_abc(abc.data(), abc.size(), error)) << error;
  size_t before = m.heap_objects();
  m.collect();
  size_t after = m.heap_objects();
  EXPECT_GT(before, 20000u);
  EXPECT_LT(after + 19000, before);
  // What stays reachable survives: the built-in classes still work.
  Class* array = m.find_class("Array");
  ASSERT_NE(array, nullptr);
  Value r = m.construct_from_host(array, nullptr, 0);
  EXPECT_TRUE(r.is_object());
}

}  // namespace
