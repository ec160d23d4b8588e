// Where the stage lands in the player's area: the scale modes, alignment,
// letterbox on and off, and the page forcing its scale mode over scripts.
#include <gtest/gtest.h>

#include "player/player.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

const Rgba kBlack{0, 0, 0, 255}, kBlue{0, 0, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

void rect_shape(SwfWriter& w, uint16_t id, Rgba c, int x, int y, int width, int height) {
  ShapeBuilder s;
  FillStyle f;
  f.color = c;
  s.fills.push_back(f);
  s.style(0, 1, 0);
  s.rect(x * 20, y * 20, width * 20, height * 20);
  w.define_shape(id, 1, s, x * 20, (x + width) * 20, y * 20, (y + height) * 20);
}

// A 100 x 50 stage on blue: its right half red, and a green block above the
// stage (y -50..0, x 0..50) that only shows without letterbox.
std::vector<uint8_t> view_movie() {
  SwfWriter w(8, 100, 50, 12);
  w.background(kBlue);
  rect_shape(w, 1, kRed, 50, 0, 50, 50);
  rect_shape(w, 2, kGreen, 0, -50, 50, 50);
  Placement a;
  a.depth = 1;
  a.character = 1;
  w.place(a);
  a.depth = 2;
  a.character = 2;
  w.place(a);
  w.show_frame();
  return w.finish();
}

std::unique_ptr<Player> make(PlayerOptions options) {
  std::vector<uint8_t> swf = view_movie();
  auto p = Player::create({swf.data(), swf.size()}, std::move(options));
  EXPECT_TRUE(p.ok()) << p.error();
  if (!p.ok()) return nullptr;
  p.value()->set_viewport(400, 400);
  p.value()->run_frame();
  return std::move(p.value());
}

Rgba pixel(const Player& p, int x, int y) {
  const uint8_t* px = p.pixels() + (size_t(y) * p.viewport_width() + x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

struct ViewCase {
  const char* name;
  display::ScaleMode mode;
  bool letterbox;
  const char* align;
  // Viewport points (400 x 400) and the colour each must show.
  std::vector<std::pair<std::pair<int, int>, Rgba>> points;
};

TEST(StageView, ScaleModesAlignmentAndLetterbox) {
  using display::ScaleMode;
  const ViewCase cases[] = {
      // 4x, the stage at y 100..300.
      {"showAll letterboxed", ScaleMode::ShowAll, true, "", {{{10, 50}, kBlack}, {{100, 50}, kBlack}, {{10, 150}, kBlue}, {{300, 150}, kRed}}},
      {"showAll open", ScaleMode::ShowAll, false, "", {{{10, 350}, kBlue}, {{100, 50}, kGreen}, {{300, 50}, kBlue}, {{300, 150}, kRed}}},
      {"showAll at the top", ScaleMode::ShowAll, true, "T", {{{10, 10}, kBlue}, {{300, 150}, kRed}, {{10, 250}, kBlack}}},
      // 4x across, 8x down.
      {"exactFit", ScaleMode::ExactFit, true, "", {{{5, 5}, kBlue}, {{100, 395}, kBlue}, {{205, 5}, kRed}, {{395, 395}, kRed}}},
      // 8x, stage x 25..75 visible.
      {"noBorder", ScaleMode::NoBorder, true, "", {{{5, 5}, kBlue}, {{190, 200}, kBlue}, {{210, 200}, kRed}, {{395, 395}, kRed}}},
      {"noBorder on the right", ScaleMode::NoBorder, true, "R", {{{5, 200}, kRed}, {{395, 200}, kRed}}},
      // 1x, centred at (150, 175).
      {"noScale letterboxed", ScaleMode::NoScale, true, "", {{{10, 10}, kBlack}, {{160, 200}, kBlue}, {{240, 200}, kRed}, {{160, 150}, kBlack}}},
      {"noScale open", ScaleMode::NoScale, false, "", {{{10, 10}, kBlue}, {{160, 150}, kGreen}, {{240, 150}, kBlue}}},
      {"noScale top left", ScaleMode::NoScale, true, "LT", {{{10, 10}, kBlue}, {{90, 25}, kRed}, {{110, 25}, kBlack}}},
      {"noScale bottom right", ScaleMode::NoScale, true, "BR", {{{310, 360}, kBlue}, {{390, 390}, kRed}, {{290, 390}, kBlack}}},
  };
  for (const ViewCase& c : cases) {
    PlayerOptions o;
    o.scale_mode = c.mode;
    o.letterbox = c.letterbox;
    auto p = make(o);
    ASSERT_TRUE(p);
    p->stage().set_align(c.align);
    p->render();
    for (const auto& [at, colour] : c.points)
      EXPECT_EQ(pixel(*p, at.first, at.second), colour) << c.name << " at " << at.first << "," << at.second;
  }
}

TEST(StageView, AlignmentReadsBackInFixedOrder) {
  auto p = make({});
  ASSERT_TRUE(p);
  const std::pair<const char*, const char*> cases[] = {{"", ""}, {"lt", "TL"}, {"RB", "BR"}, {"TB", "T"}, {"LRx", "L"}, {"r", "R"}};
  for (const auto& [in, out] : cases) {
    p->stage().set_align(in);
    EXPECT_EQ(p->stage().align(), out) << in;
  }
}

// A script's scale mode takes effect on the next frame drawn, unless the page
// forces its own; the stage size scripts see follows the area under noScale.
TEST(StageView, ForcedScaleModeIgnoresScripts) {
  for (bool forced : {false, true}) {
    PlayerOptions o;
    o.force_scale = forced;
    o.pixel_ratio = 2;
    auto p = make(o);
    ASSERT_TRUE(p);
    p->render();
    EXPECT_EQ(pixel(*p, 10, 50), kBlack);
    EXPECT_EQ(p->stage().set_scale_mode(display::ScaleMode::NoScale), !forced);
    EXPECT_EQ(p->stage().stage_width(), forced ? 100 : 200);  // 400 device pixels at 2 per CSS pixel
    EXPECT_EQ(p->stage().set_scale_mode(display::ScaleMode::ExactFit), !forced);
    p->render();
    EXPECT_EQ(pixel(*p, 10, 50), forced ? kBlack : kBlue) << "forced " << forced;
    EXPECT_EQ(p->stage().scale_mode(), forced ? display::ScaleMode::ShowAll : display::ScaleMode::ExactFit);
  }
}

TEST(StageView, ModeNamesParseWithoutCase) {
  display::ScaleMode m;
  EXPECT_TRUE(display::parse_scale_mode("NOSCALE", m));
  EXPECT_EQ(m, display::ScaleMode::NoScale);
  EXPECT_TRUE(display::parse_scale_mode("exactfit", m));
  EXPECT_STREQ(display::scale_mode_name(m), "exactFit");
  EXPECT_FALSE(display::parse_scale_mode("fit", m));
  display::Networking n;
  EXPECT_TRUE(display::parse_networking("Internal", n));
  EXPECT_EQ(n, display::Networking::Internal);
  EXPECT_FALSE(display::parse_networking("some", n));
}

}  // namespace
}  // namespace brelvin::test
