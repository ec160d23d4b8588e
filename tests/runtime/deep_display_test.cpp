// A script that nests clips 100,000 deep, each with a drawn square: the
// nesting stops at its bound with a warning, and drawing, bounds, hit tests
// and tearing the list down stay within the WebAssembly module's 1 MiB stack.
#include <gtest/gtest.h>

#include "assembler.h"
#include "player/player.h"
#include "small_stack.h"

namespace brelvin::test {
namespace {

// clip = _root; for (n = 0; n < 100000; ++n) {
//   next = clip.createEmptyMovieClip("c", 1); if (typeof next != "movieclip") break;
//   next.beginFill(0xFF0000); a 10 x 10 square; next.endFill(); clip = next }
// trace(n); trace(_root._width); trace(_root.hitTest(5, 5, true)); trace(clip.hitTest(50, 50, true))
const char* kNestingListing = R"(push "_root"; getvariable; storeregister 1; pop
    push 0; storeregister 2; pop
    nest:
    push 1, "c", 2, r:1; push "createEmptyMovieClip"; callmethod; storeregister 3; pop
    push r:3; typeof; push "movieclip"; equals2; not; if done
    push 16711680, 1, r:3; push "beginFill"; callmethod; pop
    push 0, 0, 2, r:3; push "moveTo"; callmethod; pop
    push 0, 10, 2, r:3; push "lineTo"; callmethod; pop
    push 10, 10, 2, r:3; push "lineTo"; callmethod; pop
    push 10, 0, 2, r:3; push "lineTo"; callmethod; pop
    push 0, r:3; push "endFill"; callmethod; pop
    push r:3; storeregister 1; pop
    push r:2; increment; storeregister 2; push 100000; less2; if nest
    done:
    push r:2; trace
    push "_root"; getvariable; push "_width"; getmember; trace
    push true, 5, 5, 3, "_root"; getvariable; push "hitTest"; callmethod; trace
    push true, 50, 50, 3, r:1; push "hitTest"; callmethod; trace)";

TEST(DeepDisplay, NestingBuiltByScriptIsBoundedAndEveryWalkStaysOnASmallStack) {
  avm1::test::Assembly a = avm1::test::assemble(kNestingListing);
  ASSERT_TRUE(a.ok()) << a.error;
  std::vector<uint8_t> swf = avm1::test::movie_with_actions(8, {a.bytes}, 100, 100);
  std::vector<std::string> trace, warnings;
  std::vector<uint8_t> pixel;
  ASSERT_TRUE(on_small_stack([&] {
    auto player = Player::create({swf.data(), swf.size()}, {});
    ASSERT_TRUE(player.ok()) << player.error();
    Player& p = *player.value();
    p.set_viewport(100, 100);
    p.run_frame();
    p.render();
    trace = p.take_trace();
    warnings = p.take_errors();
    const uint8_t* at = p.pixels() + (5 * 100 + 5) * 4;
    pixel.assign(at, at + 4);
  }));
  // Every level below the root is one clip.
  EXPECT_EQ(trace, (std::vector<std::string>{std::to_string(display::MovieClip::kMaxNesting - 1), "10", "true", "false"}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("nested too deeply"), std::string::npos) << warnings[0];
  EXPECT_EQ(pixel, (std::vector<uint8_t>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace brelvin::test
