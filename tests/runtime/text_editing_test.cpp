// Editing input fields: the caret, the selection by keys and by dragging,
// typed and composed text, and scrolling.
#include <gtest/gtest.h>

#include <cmath>

#include "display/edit_text.h"
#include "display/movie_clip.h"
#include "display/stage.h"
#include "player/player.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

using display::Stage;

struct Field {
  std::unique_ptr<Player> player;
  display::EditText* text = nullptr;
  Stage& stage() { return player->stage(); }
};

// One input field at (0, 0), `height_px` tall, 200 px wide, holding `text`.
Field input_field(const std::string& text, bool multiline, uint16_t max_length = 0, int height_px = 100) {
  SwfWriter w(8, 200, 200, 12);
  w.background({255, 255, 255, 255});
  w.define_field(1, 200 * 20, height_px * 20, 0, 0, {0, 0, 0, 255}, text, true, multiline, false, max_length);
  Placement p;
  p.depth = 1;
  p.character = 1;
  w.place(p);
  w.show_frame();
  auto swf = w.finish();
  auto made = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(made.ok()) << made.error();
  Field f;
  f.player = std::move(made.value());
  f.player->run_frame();
  f.text = static_cast<display::EditText*>(f.stage().root().child_at_depth(1));
  f.stage().mouse_down(1, 1);  // the focus
  f.stage().mouse_up(1, 1);
  f.stage().key_down(35, 0, Stage::kControl);  // the caret at the end
  return f;
}

constexpr uint32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kHome = 36, kEnd = 35, kBackspace = 8, kDelete = 46;

TEST(TextEditing, KeysMoveTheCaretAndSelectionAndEditAtIt) {
  struct Key {
    uint32_t code, chr, modifiers;
  };
  struct Case {
    const char* what;
    const char* text;
    std::vector<Key> keys;
    const char* result;
    size_t sel_begin, sel_end;
  } cases[] = {
      {"typing goes in at the caret", "ac", {{kLeft, 0, 0}, {0, 'b', 0}}, "abc", 2, 2},
      {"shift extends, typing replaces", "abcd", {{kLeft, 0, 0}, {kLeft, 0, Stage::kShift}, {kLeft, 0, Stage::kShift}, {0, 'X', 0}},
       "aXd", 2, 2},
      {"an arrow collapses a selection to its side", "abcd", {{kLeft, 0, Stage::kShift}, {kLeft, 0, Stage::kShift}, {kLeft, 0, 0}},
       "abcd", 2, 2},
      {"backspace and delete around the caret", "abcd", {{kLeft, 0, 0}, {kLeft, 0, 0}, {kBackspace, 0, 0}, {kDelete, 0, 0}},
       "ad", 1, 1},
      {"backspace takes the selection only", "abcd", {{kHome, 0, 0}, {kRight, 0, Stage::kShift}, {kRight, 0, Stage::kShift},
       {kBackspace, 0, 0}}, "cd", 0, 0},
      {"home and end keep to the line", "ab\rcd", {{kHome, 0, 0}, {0, '1', 0}, {kEnd, 0, 0}, {0, '2', 0}}, "ab\r1cd2", 7, 7},
      {"up and down move between lines", "abc\rde", {{kUp, 0, 0}, {0, '^', 0}, {kDown, 0, 0}, {0, 'v', 0}}, "ab^c\rdev", 8, 8},
      {"up on the first line goes to the start", "abc", {{kUp, 0, Stage::kShift}}, "abc", 0, 3},
      {"control-A selects everything", "abc", {{kHome, 0, 0}, {65, 'a', Stage::kControl}}, "abc", 0, 3},
      {"a character beyond 16 bits erases whole", "a\xf0\x9f\x98\x80", {{kBackspace, 0, 0}}, "a", 1, 1},
      {"enter breaks the line", "ab", {{kLeft, 0, 0}, {13, 0, 0}}, "a\rb", 2, 2},
  };
  for (const Case& c : cases) {
    Field f = input_field(c.text, true);
    for (const Key& k : c.keys) f.stage().key_down(k.code, k.chr, k.modifiers);
    EXPECT_EQ(f.text->text(), c.result) << c.what;
    EXPECT_EQ(f.text->selection_begin(), c.sel_begin) << c.what;
    EXPECT_EQ(f.text->selection_end(), c.sel_end) << c.what;
  }
}

TEST(TextEditing, ComposedAndPastedTextFollowsTheFieldsRules) {
  Field single = input_field("ab", false, 6);
  single.stage().key_down(kLeft, 0);
  single.stage().text_input("\xe4\xb8\xad\r\n\xe6\x96\x87xyz");  // composed Chinese, a line break, more
  EXPECT_EQ(single.text->text(), "a\xe4\xb8\xad\xe6\x96\x87xyb");  // no break; six characters at most
  EXPECT_EQ(single.text->caret(), 5u);
  single.stage().key_down(13, 0);  // enter in a single-line field changes nothing
  EXPECT_EQ(single.text->text(), "a\xe4\xb8\xad\xe6\x96\x87xyb");
  // A full field still takes a replacement of its selection.
  single.stage().key_down(kLeft, 0, Stage::kShift);
  single.stage().text_input("Q");
  EXPECT_EQ(single.text->text(), "a\xe4\xb8\xad\xe6\x96\x87xQb");
  // A cut: the selection goes.
  single.text->set_selection(1, 3);
  EXPECT_EQ(single.text->selected_text(), "\xe4\xb8\xad\xe6\x96\x87");
  single.stage().text_input("");
  EXPECT_EQ(single.text->text(), "axQb");

  Field multi = input_field("", true);
  multi.stage().text_input("one\r\ntwo\nthree");
  EXPECT_EQ(multi.text->text(), "one\rtwo\rthree");
  EXPECT_EQ(multi.text->lines().size(), 3u);
}

TEST(TextEditing, DraggingSelectsAndTheFocusedFieldShowsCaretAndSelection) {
  Field f = input_field("hello world", false);
  const auto& placed = f.text->layout();
  ASSERT_EQ(placed.size(), 11u);
  float y = placed[0].y / 20 - 3;
  auto middle = [&](size_t i) { return (placed[i].x + placed[i].advance / 2) / 20; };
  f.stage().mouse_down(middle(1) - 1, y);  // in the left half of "e": the caret before it
  f.stage().mouse_move(middle(4) + 1, y);  // the right half of "o": after it
  f.stage().mouse_up(middle(4) + 1, y);
  EXPECT_EQ(f.text->selection_begin(), 1u);
  EXPECT_EQ(f.text->selection_end(), 5u);
  EXPECT_EQ(f.text->selected_text(), "ello");

  // The selection shows as a dark band; the caret as a dark column where
  // nothing is selected; neither once the field loses the keyboard.
  auto dark_in = [&](float x0, float x1) {
    f.player->render();
    int dark = 0;
    for (int py = 0; py < 30; ++py)
      for (int px = int(x0); px < int(x1); ++px) dark += f.player->pixels()[(size_t(py) * 200 + px) * 4] < 60;
    return dark;
  };
  float sel_x0 = placed[1].x / 20, sel_x1 = (placed[4].x + placed[4].advance) / 20;
  int selected = dark_in(sel_x0 + 1, sel_x1 - 1);
  EXPECT_GT(selected, (sel_x1 - sel_x0 - 2) * 8);  // mostly dark, white letters inside
  f.stage().key_down(kEnd, 0);
  float end_x = std::floor((placed[10].x + placed[10].advance) / 20);
  int with_caret = dark_in(end_x, end_x + 2);
  f.stage().mouse_down(150, 190);  // off the field
  EXPECT_LT(dark_in(sel_x0 + 1, sel_x1 - 1), selected / 3);  // the letters alone
  EXPECT_GE(with_caret - dark_in(end_x, end_x + 2), 8);
}

TEST(TextEditing, ScrollingFollowsTheCaretAndClamps) {
  // Six lines in a field about three lines tall.
  Field f = input_field("1\r2\r3\r4\r5\r6", true, 0, 54);
  ASSERT_EQ(f.text->lines().size(), 6u);
  EXPECT_EQ(f.text->max_scroll_v(), 4);
  EXPECT_EQ(f.text->scroll_v(), 4);  // the caret at the end was brought into view
  EXPECT_EQ(f.text->bottom_scroll_v(), 6);
  f.stage().key_down(kHome, 0, Stage::kControl);
  EXPECT_EQ(f.text->scroll_v(), 1);
  EXPECT_EQ(f.text->bottom_scroll_v(), 3);
  f.text->set_scroll_v(99);
  EXPECT_EQ(f.text->scroll_v(), 4);
  f.text->set_scroll_v(-3);
  EXPECT_EQ(f.text->scroll_v(), 1);
  // A click on the second line shown, scrolled by two, lands on line four.
  f.text->set_scroll_v(3);
  const auto& lines = f.text->lines();
  float second_row = (lines[1].top + lines[1].bottom) / 2 / 20;
  f.stage().mouse_down(1, second_row);
  EXPECT_EQ(f.text->caret(), lines[3].begin);

  Field wide = input_field("a long line that does not fit in two hundred pixels at all", false);
  EXPECT_GT(wide.text->max_scroll_h(), 10);
  EXPECT_DOUBLE_EQ(wide.text->scroll_h(), wide.text->max_scroll_h());  // the caret at the end shows
  wide.stage().key_down(kHome, 0);
  EXPECT_DOUBLE_EQ(wide.text->scroll_h(), 0);
}

}  // namespace
}  // namespace brelvin::test
