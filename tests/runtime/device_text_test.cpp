// Text in the system's fonts: faces chosen by class, name, bold and italic,
// every script the machine has fonts for, measured as drawn.
#include <gtest/gtest.h>

#include <functional>

#include "display/device_fonts.h"
#include "display/edit_text.h"
#include "display/movie_clip.h"
#include "player/player.h"
#include "fixture_movies.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

constexpr int kWidth = 420, kHeight = 40;

// A stage holding one read-only device-text field over all of it, dark
// blue text on white.
std::vector<uint8_t> field_movie(const std::string& text) {
  SwfWriter w(8, kWidth, kHeight, 12);
  w.background({255, 255, 255, 255});
  w.define_field(1, kWidth * 20, kHeight * 20, 0, 0, {0, 0, 160, 255}, text, false, false, false);
  Placement p;
  p.depth = 1;
  p.character = 1;
  w.place(p);
  w.show_frame();
  return w.finish();
}

struct Rendered {
  std::unique_ptr<Player> player;
  display::EditText* field = nullptr;
  bool ink(int x, int y) const {
    const uint8_t* px = player->pixels() + (size_t(y) * kWidth + x) * 4;
    return px[0] < 160;  // the white background's red channel dims under text
  }
};

Rendered render(const std::string& text, const std::function<void(display::TextFormat&)>& format) {
  Rendered r;
  auto swf = field_movie(text);
  auto p = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(p.ok()) << p.error();
  r.player = std::move(p.value());
  r.player->run_frame();
  r.field = static_cast<display::EditText*>(r.player->stage().root().child_at_depth(1));
  r.field->change_formats(0, r.field->length(), [&](display::TextFormat& f) {
    f.size_px = 20;
    format(f);
  });
  r.player->render();
  return r;
}

// The fixture's three fields of "Hi 中文 Привет é": every character's cell
// (its advance across, the em above the baseline) has ink, in each face;
// the serif and the bold field differ from the plain one.
TEST(DeviceText, EveryCharacterOfEachScriptHasInkInEachFace) {
  ASSERT_TRUE(display::have_device_fonts()) << "no system fonts found";
  auto swf = text_movie();
  auto made = Player::create({swf.data(), swf.size()}, {});
  ASSERT_TRUE(made.ok()) << made.error();
  Player& p = *made.value();
  p.run_frame();
  p.render();
  const int width = 400;
  auto ink = [&](int x, int y) { return p.pixels()[(size_t(y) * width + x) * 4] < 160; };
  for (int depth = 1; depth <= 3; ++depth) {
    auto* field = static_cast<display::EditText*>(p.stage().root().child_at_depth(depth));
    ASSERT_NE(field, nullptr);
    const auto& placed = field->layout();
    ASSERT_EQ(placed.size(), 14u);
    int top = (depth - 1) * 40;
    for (const auto& c : placed) {
      if (c.code == ' ') continue;
      int x0 = int(c.x / 20), x1 = int((c.x + c.advance) / 20), y1 = top + int(c.y / 20) + 1, y0 = y1 - 20;
      int count = 0;
      for (int y = std::max(y0, top); y < y1; ++y)
        for (int x = x0; x < std::min(x1, width); ++x) count += ink(x, y);
      EXPECT_GE(count, 8) << "field " << depth << ": U+" << std::hex << c.code << " at x " << std::dec << x0
                          << " is blank";
    }
  }
  for (int other : {2, 3}) {
    int differ = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < width; ++x) differ += ink(x, y) != ink(x, (other - 1) * 40 + y);
    EXPECT_GT(differ, 100) << "field " << other << " draws like the plain one";
  }
}

TEST(DeviceText, WideScriptsMeasureAsDrawn) {
  // Two Chinese characters are each about an em wide; a font without them
  // would measure a fallback half em.
  Rendered cjk = render("\xe4\xb8\xad\xe6\x96\x87", [](display::TextFormat& f) { f.font = "_sans"; });
  EXPECT_GT(cjk.field->text_width(), 34);
  EXPECT_LT(cjk.field->text_width(), 46);
  Rendered regular = render("Hamburgefonts", [](display::TextFormat& f) { f.font = "_sans"; });
  Rendered bold = render("Hamburgefonts", [](display::TextFormat& f) { f.font = "_sans", f.bold = true; });
  EXPECT_GT(bold.field->text_width(), regular.field->text_width());
}

TEST(DeviceText, FacesDrawDifferently) {
  using Format = std::function<void(display::TextFormat&)>;
  const std::string latin = "Hamburgefonts", chinese = "\xe4\xb8\xad\xe6\x96\x87";
  struct Case {
    const char* what;
    const std::string& text;
    Format a, b;
  } cases[] = {
      {"_typewriter against _sans", latin, [](auto& f) { f.font = "_sans"; }, [](auto& f) { f.font = "_typewriter"; }},
      {"Times New Roman against Arial", latin, [](auto& f) { f.font = "Arial"; },
       [](auto& f) { f.font = "Times New Roman"; }},
      {"italic against regular", latin, [](auto& f) { f.font = "_serif"; },
       [](auto& f) { f.font = "_serif", f.italic = true; }},
      // CJK fonts often come in one weight: bold is made up from it.
      {"bold Chinese against regular", chinese, [](auto& f) { f.font = "_sans"; },
       [](auto& f) { f.font = "_sans", f.bold = true; }},
  };
  for (const Case& c : cases) {
    Rendered a = render(c.text, c.a), b = render(c.text, c.b);
    int differ = 0, ink = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        differ += a.ink(x, y) != b.ink(x, y);
        ink += a.ink(x, y);
      }
    EXPECT_GT(ink, 50) << c.what;
    EXPECT_GT(differ, 30) << c.what;
  }
}

TEST(DeviceText, FontNamesTakeTheClassOfTheirLook) {
  struct Case {
    const char* name;
    display::FontClass font_class;
  } cases[] = {
      {"_sans", display::FontClass::Sans},           {"_serif", display::FontClass::Serif},
      {"_typewriter", display::FontClass::Typewriter}, {"Times New Roman", display::FontClass::Serif},
      {"Georgia", display::FontClass::Serif},        {"Courier New", display::FontClass::Typewriter},
      {"Lucida Console", display::FontClass::Typewriter}, {"Arial", display::FontClass::Sans},
      {"Microsoft Sans Serif", display::FontClass::Sans}, {"\xe5\xae\x8b\xe4\xbd\x93", display::FontClass::Serif},
  };
  for (const Case& c : cases) {
    display::DeviceFace f = display::device_face(c.name, false, false);
    EXPECT_EQ(int(f.font_class), int(c.font_class)) << c.name;
    EXPECT_EQ(f.family.empty(), c.name[0] == '_') << c.name;
  }
}

}  // namespace
}  // namespace brelvin::test
