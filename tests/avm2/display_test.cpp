// Display API cases through the whole player: pictures probed at points
// whose colours follow from the drawing commands, and the order of events.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"

using namespace brelvin;

namespace {

std::unique_ptr<Player> load(const std::string& name, PlayerOptions options = {}) {
  std::ifstream f(std::string(AVM2_DISPLAY_DIR) + "/" + name + ".swf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  auto p = Player::create({bytes.data(), bytes.size()}, options);
  EXPECT_TRUE(p.ok()) << name << ": " << (p.ok() ? "" : p.error());
  if (!p.ok()) return nullptr;
  return std::move(p.value());
}

struct Rgb {
  int r, g, b;
};

Rgb pixel(Player& p, int x, int y) {
  const uint8_t* px = p.pixels() + (static_cast<size_t>(y) * p.viewport_width() + x) * 4;
  return {px[0], px[1], px[2]};
}

// Lines traced by the movie, without haxe's "File.hx:line: " prefix.
std::vector<std::string> traces(Player& p) {
  std::vector<std::string> out;
  for (std::string line : p.take_trace()) {
    size_t at = line.find(": ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  return out;
}

TEST(DisplayApi, DrawingCasesMatchTheirCommands) {
  auto p = load("DrawCases");
  ASSERT_TRUE(p);
  p->set_viewport(400, 300);
  p->run_frame();
  p->run_frame();
  p->render();
  EXPECT_TRUE(p->take_errors().empty());
  EXPECT_EQ(traces(*p), std::vector<std::string>{"FF0000 00FFFF"});
  struct Probe {
    const char* what;
    int x, y;
    Rgb want;
    int tolerance;
  };
  const Probe probes[] = {
      {"filled rect", 35, 35, {0, 0, 255}, 8},
      {"outside everything", 5, 5, {255, 255, 255}, 8},
      {"circle centre", 110, 35, {0, 255, 0}, 8},
      {"circle's box corner", 92, 17, {255, 255, 255}, 8},
      {"line", 200, 35, {255, 0, 0}, 8},
      {"beside the line", 200, 45, {255, 255, 255}, 8},
      {"gradient start", 12, 100, {0, 0, 0}, 20},
      {"gradient middle", 110, 100, {128, 128, 128}, 30},
      {"gradient end", 208, 100, {255, 255, 255}, 20},
      {"scaled nested square", 320, 170, {255, 0, 255}, 8},
      {"beyond the scaled square", 345, 170, {255, 255, 255}, 8},
      {"half-transparent veil", 50, 200, {128, 128, 128}, 12},
      {"drawPath triangle", 110, 190, {255, 255, 0}, 8},
      {"outside the triangle", 150, 230, {255, 255, 255}, 8},
      {"removed child", 350, 270, {255, 255, 255}, 8},
      {"bitmap data", 333, 23, {0, 255, 255}, 8},
      {"shape drawn into bitmap data", 350, 40, {255, 0, 0}, 8},
      {"filled rect in bitmap data", 350, 58, {0, 0, 0}, 8},
  };
  for (const Probe& pr : probes) {
    Rgb got = pixel(*p, pr.x, pr.y);
    EXPECT_NEAR(got.r, pr.want.r, pr.tolerance) << pr.what;
    EXPECT_NEAR(got.g, pr.want.g, pr.tolerance) << pr.what;
    EXPECT_NEAR(got.b, pr.want.b, pr.tolerance) << pr.what;
  }
  int dark = 0;
  for (int y = 200; y < 260; ++y)
    for (int x = 200; x < 390; ++x) {
      Rgb c = pixel(*p, x, y);
      if (c.r + c.g + c.b < 200) ++dark;
    }
  EXPECT_GT(dark, 200) << "the text field drew no glyphs";
}

TEST(DisplayApi, EnterFrameAndMouseEventsComeInOrder) {
  auto p = load("EventOrder");
  ASSERT_TRUE(p);
  p->set_viewport(400, 300);
  for (int i = 0; i < 4; ++i) p->run_frame();
  p->stage().mouse_down(120, 120);
  p->stage().mouse_up(120, 120);
  std::vector<std::string> want = {
      "constructed, on stage: false",
      "added to stage",
      "enterFrame 1",
      "once",
      "enterFrame 2",
      "enterFrame 3",
      "stage capture mouseDown phase 1 target button",
      "outer capture mouseDown phase 1 target button",
      "button mouseDown phase 2 target button",
      "outer bubble mouseDown phase 3 target button",
      "stage bubble mouseDown phase 3 target button",
      "button click phase 2 target button",
      "outer click, stopping",
  };
  EXPECT_EQ(traces(*p), want);
  EXPECT_TRUE(p->take_errors().empty());
}

// A BitmapData class bound to an embedded 30 x 20 picture has its size and
// pixels though its constructor asks for 0 x 0, and a Bitmap shows them.
TEST(DisplayApi, EmbeddedPictureClassesHaveThePicture) {
  auto p = load("EmbeddedBitmap");
  ASSERT_TRUE(p);
  p->set_viewport(400, 300);
  p->run_frame();
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"30x20 336699 FF0000", "30x20"}));
  p->render();
  Rgb c = pixel(*p, 110, 10);
  EXPECT_NEAR(c.r, 0x33, 2);
  EXPECT_NEAR(c.g, 0x66, 2);
  EXPECT_NEAR(c.b, 0x99, 2);
  EXPECT_EQ(pixel(*p, 131, 10).b, 255) << "nothing drawn right of the picture";
}

// A SimpleButton built by script shows its state objects as the mouse moves
// over it and presses, takes the mouse over its hit area (larger than the
// squares), and gets the click.
TEST(DisplayApi, ScriptBuiltButtonShowsItsStatesAndIsClicked) {
  auto p = load("ScriptButton");
  ASSERT_TRUE(p);
  p->set_viewport(400, 300);
  p->run_frame();
  auto colour_at_button = [&] {
    p->render();
    Rgb c = pixel(*p, 120, 120);
    return (c.r > 200 ? 4 : 0) | (c.g > 200 ? 2 : 0) | (c.b > 200 ? 1 : 0);
  };
  EXPECT_EQ(colour_at_button(), 1) << "up: blue";
  p->stage().mouse_move(170, 170);  // in the hit area, outside the squares
  EXPECT_EQ(colour_at_button(), 2) << "over: green";
  p->stage().mouse_down(170, 170);
  EXPECT_EQ(colour_at_button(), 4) << "down: red";
  p->stage().mouse_up(170, 170);
  EXPECT_EQ(colour_at_button(), 2) << "over again after the press";
  p->stage().mouse_move(300, 250);
  EXPECT_EQ(colour_at_button(), 1) << "up once the mouse left";
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"50x50 true", "clicked"}));
  EXPECT_TRUE(p->take_errors().empty());
}

// Filters set by script draw; what reads back is a copy with every field.
TEST(DisplayApi, ScriptFiltersDrawAndReadBackAsCopies) {
  auto p = load("Filters");
  ASSERT_TRUE(p);
  p->set_viewport(400, 300);
  p->run_frame();
  p->render();
  EXPECT_TRUE(p->take_errors().empty());
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"8 2 true 0", "4 45 0 1 1 false", "FF00 0.5 6 2", "inner 20",
                                                   "multiply true null"}));
  Rgb centre = pixel(*p, 40, 40), beside = pixel(*p, 18, 40);
  EXPECT_GT(centre.r, 240);
  EXPECT_LT(centre.g, 15);
  // Two pixels left of the square: the blur's reach (white without it).
  EXPECT_GT(beside.r, 240);
  EXPECT_LT(beside.g, 235);
  EXPECT_GT(beside.g, 60);
  Rgb swapped = pixel(*p, 120, 40), multiplied = pixel(*p, 200, 40);
  EXPECT_LT(swapped.r, 5);
  EXPECT_GT(swapped.b, 250);
  EXPECT_NEAR(multiplied.r, 0, 2);
  EXPECT_NEAR(multiplied.g, 128, 2);
  EXPECT_NEAR(multiplied.b, 0, 2);
}

TEST(DisplayApi, DemoMovieSwingsTheBallBetweenItsBounds) {
  std::ifstream f(AVM2_DEMO_SWF, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  auto made = Player::create({bytes.data(), bytes.size()}, {});
  ASSERT_TRUE(made.ok()) << made.error();
  Player& p = *made.value();
  p.set_viewport(800, 450);
  double lo = 1e9, hi = -1e9;
  for (int frame = 0; frame < 200; ++frame) {
    p.run_frame();
    p.render();
    // The ball is the only amber on the line at y = 250; find its middle.
    int left = -1, right = -1;
    for (int x = 0; x < 800; ++x) {
      Rgb c = pixel(p, x, 250 + 20);
      if (std::abs(c.r - 0xe2) < 12 && std::abs(c.g - 0xa2) < 12 && std::abs(c.b - 0x3b) < 12) {
        if (left < 0) left = x;
        right = x;
      }
    }
    if (left < 0) continue;
    double centre = (left + right) / 2.0;
    lo = std::min(lo, centre);
    hi = std::max(hi, centre);
  }
  EXPECT_NEAR(lo, 100, 3);
  EXPECT_NEAR(hi, 660, 3);
  Rgb ground = pixel(p, 20, 420);
  EXPECT_EQ(ground.r, 0xf4);
  EXPECT_EQ(ground.g, 0x16);
  EXPECT_EQ(ground.b, 0x12);
  EXPECT_TRUE(p.take_errors().empty());
}

TEST(DisplayApi, ObjectsMadeEveryFrameAreKeptExactlyWhileReachable) {
  auto p = load("Churn");
  ASSERT_TRUE(p);
  for (int i = 0; i < 92; ++i) p->run_frame();
  // Ten children a frame, eighty kept: the oldest left is from seven frames
  // back. The ticker off the list hears every frame, before the sprite does.
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"frame 30 children 80 kept 60 first s23_0 ticks 30",
                                                  "frame 60 children 80 kept 60 first s53_0 ticks 60",
                                                  "frame 90 children 80 kept 60 first s83_0 ticks 90"}));
  EXPECT_TRUE(p->take_errors().empty());
}

TEST(DisplayApi, ByteArrayCompressionRoundTrips) {
  auto p = load("Compression");
  ASSERT_TRUE(p);
  p->run_frame();
  // 0x78 is the zlib header's first byte; position 70000 after reading all.
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"70000 120 true 70000", "IOError 2058"}));
}

TEST(DisplayApi, ParametersAndPageCallbacks) {
  PlayerOptions options;
  options.parameters = {{"greeting", "hello there"}};
  options.allow_script_access = true;
  auto p = load("PageBridge", options);
  ASSERT_TRUE(p);
  std::vector<std::string> page_calls;
  p->set_page_call([&](std::string_view name, const std::vector<display::ExternalValue>& args,
                       display::ExternalValue& result) {
    page_calls.push_back(std::string(name) + "(" + args.at(0).string + "," + std::to_string(int(args.at(1).number)) + ")");
    result.kind = display::ExternalValue::Kind::String;
    result.string = "echo";
    return true;
  });
  p->run_frame();
  p->run_frame();
  EXPECT_EQ(traces(*p), (std::vector<std::string>{"greeting hello there", "available true", "page says echo"}));
  EXPECT_EQ(page_calls, std::vector<std::string>{"pageEcho(hi,3)"});
  display::ScriptHost* host = p->stage().script_host();
  ASSERT_NE(host, nullptr);
  display::ExternalValue arg, result;
  arg.kind = display::ExternalValue::Kind::Number;
  arg.number = 21;
  ASSERT_TRUE(host->call_external("twice", {arg}, result));
  EXPECT_EQ(result.kind, display::ExternalValue::Kind::Number);
  EXPECT_EQ(result.number, 42);
  arg.kind = display::ExternalValue::Kind::String;
  arg.string = "hey";
  ASSERT_TRUE(host->call_external("shout", {arg}, result));
  EXPECT_EQ(result.string, "HEY!");
  EXPECT_FALSE(host->call_external("missing", {}, result));
  // A restart builds a new stage; the movie still reaches the page.
  p->restart();
  p->run_frame();
  p->run_frame();
  EXPECT_EQ(page_calls, (std::vector<std::string>{"pageEcho(hi,3)", "pageEcho(hi,3)"}));

  // Without script access the movie sees no page and registers nothing.
  options.allow_script_access = false;
  auto closed = load("PageBridge", options);
  ASSERT_TRUE(closed);
  closed->run_frame();
  EXPECT_EQ(traces(*closed), (std::vector<std::string>{"greeting hello there", "available false"}));
  EXPECT_FALSE(closed->stage().script_host()->call_external("twice", {arg}, result));
}

}  // namespace
