// Display list and timeline: placements, removals, gotos that rewind,
// sprites with their own timelines, buttons driven by the mouse.
#include <gtest/gtest.h>

#include "display/button.h"
#include "display/edit_text.h"
#include "display/movie_clip.h"
#include "player/player.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

// EXPECT is used because ASSERT returns from the function without a value and so needs a void one.
// A movie that fails to load is recorded as a test failure and gives null.
std::unique_ptr<Player> make(const std::vector<uint8_t>& swf) {
  auto p = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(p.ok()) << p.error();
  return p.ok() ? std::move(p.value()) : nullptr;
}

// A 10 px square with its corner at the origin: 200 twips at 20 to the pixel. A placement at x
// therefore covers x to x + 10.
void shape(SwfWriter& w, uint16_t id, Rgba c) {
  ShapeBuilder s;
  FillStyle f;
  f.color = c;
  s.fills.push_back(f);
  s.style(0, 1, 0);
  s.rect(0, 0, 200, 200);
  w.define_shape(id, 1, s, 0, 200, 0, 200);
}

// Takes x in pixels and stores twips, so at(1, 1, 5) translates by 100. An id of 0 names no
// character: the movies here use it to move what already stands at that depth.
Placement at(uint16_t depth, uint16_t id, double x) {
  Placement p;
  p.depth = depth;
  p.character = id;
  p.has_matrix = true;
  p.matrix = Matrix::translate(x * 20, 0);
  return p;
}

// Frames 1-8: depth 1 holds shape 1 (frames 1-4), nothing (5-6), shape 2
// (7-8); depth 2 holds shape 3 from frame 3, moving 10 px per frame.
std::vector<uint8_t> rewind_movie() {
  SwfWriter w(8, 100, 100, 12);
  shape(w, 1, {255, 0, 0, 255});
  shape(w, 2, {0, 255, 0, 255});
  shape(w, 3, {0, 0, 255, 255});
  // Tags written before a show_frame belong to that frame, so each change must come ahead of the
  // call that ends the pass.
  for (int f = 1; f <= 8; ++f) {
    if (f == 1) w.place(at(1, 1, 5));
    if (f == 5) w.remove(1);
    if (f == 7) w.place(at(1, 2, 6));
    if (f == 3) w.place(at(2, 3, 30));
    // Id 0 keeps shape 3 and changes only its matrix. In frame 5 this gives 30 + 10 * 2 = 50, the
    // x that expected_frames lists.
    if (f > 3) w.place(at(2, 0, 30 + 10 * (f - 3)));
    if (f == 6) w.label("six");
    w.show_frame();
  }
  return w.finish();
}

struct Expect {
  uint32_t frame;
  int depth1_id;  // 0: empty
  int depth2_id;
  double depth2_x;
};

// Written out by hand rather than computed from the rules in rewind_movie, so a slip in either one
// shows up as a mismatch.
std::vector<Expect> expected_frames() {
  return {{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 3, 30}, {4, 1, 3, 40}, {5, 0, 3, 50},
          {6, 0, 3, 60}, {7, 2, 3, 70}, {8, 2, 3, 80}};
}

void check(display::MovieClip& root, const Expect& e) {
  SCOPED_TRACE("frame " + std::to_string(e.frame));
  EXPECT_EQ(root.current_frame(), e.frame);
  display::DisplayObject* d1 = root.child_at_depth(1);
  display::DisplayObject* d2 = root.child_at_depth(2);
  EXPECT_EQ(d1 ? d1->character_id() : 0, e.depth1_id);
  EXPECT_EQ(d2 ? d2->character_id() : 0, e.depth2_id);
  // An empty depth has no position to compare; the id check above has already reported an object
  // missing.
  if (d2) {
    EXPECT_DOUBLE_EQ(d2->x(), e.depth2_x);
  }
  // The child count catches leftovers at other depths, which the two lookups would miss.
  EXPECT_EQ(root.num_children(), size_t((e.depth1_id ? 1 : 0) + (e.depth2_id ? 1 : 0)));
}

TEST(Timeline, PlaysFramesInOrderAndLoops) {
  auto p = make(rewind_movie());
  auto& root = p->stage().root();
  for (const Expect& e : expected_frames()) {
    // The first run_frame shows frame 1 rather than stepping past it, so eight calls match the
    // eight rows.
    p->run_frame();
    check(root, e);
  }
  p->run_frame();  // back to frame 1
  check(root, expected_frames()[0]);
}

TEST(Timeline, GotoReachesTheSameStateFromAnyFrame) {
  auto p = make(rewind_movie());
  auto& root = p->stage().root();
  p->run_frame();
  // Nothing is reset between pairs, so each goto also starts from wherever the last one ended. The
  // 4 x 8 pairs cover jumps forwards, backwards and to the current frame.
  for (uint32_t from : {1u, 4u, 8u, 6u})
    for (const Expect& e : expected_frames()) {
      root.goto_frame(from, false);
      root.goto_frame(e.frame, false);
      check(root, e);
    }
}

TEST(Timeline, RewindKeepsObjectsPlacedBeforeTheTarget) {
  auto p = make(rewind_movie());
  auto& root = p->stage().root();
  p->run_frame();
  root.goto_frame(4, false);
  // Holding a strong reference keeps the address from being reused, so equal pointers below really
  // mean the same instance.
  auto before = root.child_at_depth(1)->shared_from_this();
  root.goto_frame(2, false);
  EXPECT_EQ(root.child_at_depth(1), before.get());  // placed in frame 1: the same instance
  root.goto_frame(8, false);
  // Only a weak reference here: a strong one would keep the object alive and the expiry check
  // below could never pass.
  std::weak_ptr<display::DisplayObject> later = root.child_at_depth(1)->weak_from_this();
  // Frame 7 is the very frame that placed the object, so a rewind to it must keep the instance.
  // Had it been rebuilt, lock() would give null and the comparison would fail.
  root.goto_frame(7, false);
  EXPECT_EQ(root.child_at_depth(1), later.lock().get());
  root.goto_frame(3, false);
  EXPECT_TRUE(later.expired());  // frame 7's object is gone
  EXPECT_EQ(root.child_at_depth(1)->character_id(), 1);
}

TEST(Timeline, LabelsAndStopping) {
  auto p = make(rewind_movie());
  auto& root = p->stage().root();
  p->run_frame();
  // The label was written as "six": lookup ignores case, while current_label gives back the
  // spelling in the movie.
  EXPECT_TRUE(root.goto_label("SIX", false));
  EXPECT_EQ(root.current_frame(), 6u);
  EXPECT_EQ(root.current_label(), "six");
  // A failed lookup must change nothing. Although true is passed here, the next run_frame still
  // finds the timeline stopped at frame 6.
  EXPECT_FALSE(root.goto_label("nowhere", true));
  EXPECT_EQ(root.current_frame(), 6u);
  p->run_frame();  // stopped by the goto
  EXPECT_EQ(root.current_frame(), 6u);
  root.play();
  p->run_frame();
  EXPECT_EQ(root.current_frame(), 7u);
}

TEST(Timeline, SpritesRunTheirOwnTimelines) {
  SwfWriter sprite(8, 100, 100, 12);
  SwfWriter w(8, 100, 100, 12);
  shape(w, 1, {255, 0, 0, 255});
  for (int f = 0; f < 3; ++f) {
    // Frame 1 places the shape and the next two only move it, giving x = 0, 10 and 20. The shape
    // itself is defined in the outer movie, ahead of the sprite that uses it.
    sprite.place(at(1, f == 0 ? 1 : 0, 10.0 * f));
    sprite.show_frame();
  }
  w.define_sprite(2, sprite, 3);
  Placement p = at(1, 2, 0);
  p.name = "clip";
  w.place(p);
  w.show_frame();
  auto player = make(w.finish());
  auto& root = player->stage().root();
  auto* clip = static_cast<display::MovieClip*>(root.child_by_name("CLIP", false));
  player->run_frame();
  clip = static_cast<display::MovieClip*>(root.child_by_name("clip", true));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->total_frames(), 3u);
  std::vector<uint32_t> seen;
  // The frame is recorded before each advance, so the fourth run_frame leaves the clip on frame 2,
  // where x is 10. The root has a single frame and must keep the same clip as it runs, or the clip
  // would start again at 1.
  for (int i = 0; i < 4; ++i) {
    seen.push_back(clip->current_frame());
    EXPECT_EQ(root.current_frame(), 1u);
    player->run_frame();
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 1}));
  EXPECT_DOUBLE_EQ(clip->child_at_depth(1)->x(), 10);
}

TEST(Timeline, ASpriteThatHoldsItselfStopsNesting) {
  SwfWriter sprite(8, 100, 100, 12);
  sprite.place(at(1, 2, 1));  // sprite 2 places sprite 2
  sprite.show_frame();
  SwfWriter w(8, 100, 100, 12);
  w.define_sprite(2, sprite, 1);
  w.place(at(1, 2, 0));
  w.show_frame();
  auto p = make(w.finish());
  p->run_frame();
  // Drawing walks the nested chain too, so it has to cope with the full depth before the errors
  // are read.
  p->render();
  int depth = 0;
  // Counts the levels by following depth 1 downwards; the kind test comes first because the cast
  // is unchecked.
  for (auto* c = p->stage().root().child_at_depth(1); c && c->kind() == display::ObjectKind::MovieClip;
       c = static_cast<display::MovieClip*>(c)->child_at_depth(1))
    ++depth;
  EXPECT_GT(depth, 10);
  EXPECT_LE(depth, 64);
  auto errors = p->take_errors();
  // One error for the whole chain, not one for each level or for each pass over it.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("nested too deeply"), std::string::npos);
}

TEST(Button, MouseMovesThroughItsStates) {
  SwfWriter w(8, 100, 100, 12);
  shape(w, 1, {255, 0, 0, 255});  // up
  shape(w, 2, {0, 0, 255, 255});  // over
  shape(w, 3, {0, 255, 0, 255});  // down
  BitWriter b;
  b.u16(10);
  b.u8(0);   // not a menu
  b.u16(0);  // no actions
  // The last record, 0x08, is the hit area: it reuses the up shape and decides where the mouse
  // counts as over the button. One bit per record gives every state its own shape.
  const std::pair<uint8_t, uint16_t> records[] = {{0x01, 1}, {0x02, 2}, {0x04, 3}, {0x08, 1}};
  uint16_t depth = 1;
  for (auto [states, id] : records) {
    b.u8(states);
    b.u16(id);
    b.u16(depth++);
    b.matrix({});
    b.cxform({}, true);
  }
  // A zero state byte ends the record list.
  b.u8(0);
  w.tag(34, b.take());
  Placement p = at(1, 10, 20);  // 20..30 px
  w.place(p);
  w.show_frame();
  auto player = make(w.finish());
  player->run_frame();
  auto* button = static_cast<display::Button*>(player->stage().root().child_at_depth(1));
  ASSERT_NE(button, nullptr);
  // Renders first, so the pixel reflects the state just entered. Rows are 100 pixels of 4 bytes,
  // which puts (25, 5) at byte 2100.
  auto pixel = [&](int x, int y) {
    player->render();
    const uint8_t* px = player->pixels() + (size_t(y) * 100 + x) * 4;
    return Rgba{px[0], px[1], px[2], px[3]};
  };
  struct Step {
    const char* what;
    int kind;  // 0 move, 1 down, 2 up
    double x, y;
    display::Button::State state;
    Rgba color;
  };
  // The steps build on each other: the release needs the press before it. The colour is always
  // read at (25, 5), inside the button, even when the mouse is elsewhere.
  const Step steps[] = {
      {"idle", 0, 80, 80, display::Button::State::Up, {255, 0, 0, 255}},
      {"over", 0, 25, 5, display::Button::State::Over, {0, 0, 255, 255}},
      {"pressed", 1, 25, 5, display::Button::State::Down, {0, 255, 0, 255}},
      {"released inside", 2, 25, 5, display::Button::State::Over, {0, 0, 255, 255}},
      {"left", 0, 60, 60, display::Button::State::Up, {255, 0, 0, 255}},
  };
  for (const Step& s : steps) {
    if (s.kind == 0) player->stage().mouse_move(s.x, s.y);
    if (s.kind == 1) player->stage().mouse_down(s.x, s.y);
    if (s.kind == 2) player->stage().mouse_up(s.x, s.y);
    EXPECT_EQ(int(button->state()), int(s.state)) << s.what;
    EXPECT_EQ(pixel(25, 5), s.color) << s.what;
  }
}

TEST(Button, SpritesInItsStatesAnimate) {
  SwfWriter sprite(8, 100, 100, 12);
  SwfWriter w(8, 100, 100, 12);
  shape(w, 1, {255, 0, 0, 255});
  for (int f = 0; f < 3; ++f) {
    sprite.place(at(1, f == 0 ? 1 : 0, 10.0 * f));
    sprite.show_frame();
  }
  w.define_sprite(2, sprite, 3);
  BitWriter b;
  b.u16(10);
  b.u8(0);
  b.u16(0);
  // A single record serves both states, so the button shows one child while up, and child_at(0) is
  // the sprite.
  b.u8(0x01 | 0x08);  // up and hit: the sprite
  b.u16(2);
  b.u16(1);
  b.matrix({});
  b.cxform({}, true);
  b.u8(0);
  w.tag(34, b.take());
  w.place(at(1, 10, 0));
  w.show_frame();
  auto p = make(w.finish());
  p->run_frame();
  auto* button = static_cast<display::Button*>(p->stage().root().child_at_depth(1));
  ASSERT_NE(button, nullptr);
  auto* clip = static_cast<display::MovieClip*>(button->child_at(0));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->current_frame(), 1u);
  // The clip pointer is held across frames, so the button must keep its child rather than rebuild
  // it. Two more frames take it from 1 to 3, where x is 20.
  p->run_frame();
  p->run_frame();
  EXPECT_EQ(clip->current_frame(), 3u);
  EXPECT_DOUBLE_EQ(clip->child_at_depth(1)->x(), 20);
}

TEST(EditText, InputFieldTakesTypedTextWhileFocused) {
  SwfWriter w(8, 100, 100, 12);
  BitWriter t;
  t.u16(5);
  t.rect(0, 1000, 0, 400);  // 50 x 20 px
  // The flags say which optional fields follow, and their order is fixed: the length comes before
  // the variable name and the initial text after it.
  t.u8(0x80 | 0x02);        // initial text, maximum length
  t.u8(0x00);               // input (not read-only), device font
  t.u16(3);                 // at most three characters
  t.string("");             // no variable
  t.string("x");
  w.tag(37, t.take());
  w.place(at(1, 5, 10));  // 10..60 px across
  w.show_frame();
  auto p = make(w.finish());
  p->run_frame();
  auto* field = static_cast<display::EditText*>(p->stage().root().child_at_depth(1));
  ASSERT_NE(field, nullptr);
  auto& stage = p->stage();
  stage.key_down(65, 'a');  // no focus yet
  EXPECT_EQ(field->text(), "x");
  // The click lands inside the field, which spans 10..60 by 0..20 px, and gives it the keyboard.
  stage.mouse_down(20, 10);
  stage.mouse_up(20, 10);
  // The field starts with "x", so b and é fill it and d and e are dropped. The limit counts
  // characters, not bytes: the result is four bytes long.
  for (uint32_t c : {uint32_t('b'), uint32_t(0xe9), uint32_t('d'), uint32_t('e')}) stage.key_down(0, c);
  EXPECT_EQ(field->text(), "xb\xc3\xa9");  // three characters at most, é as UTF-8
  // Key code 8 is backspace; it must remove both bytes of é, not just the last one.
  stage.key_down(8, 0);
  EXPECT_EQ(field->text(), "xb");
  stage.mouse_down(90, 90);  // elsewhere: the field loses the keyboard
  stage.key_down(0, 'z');
  EXPECT_EQ(field->text(), "xb");
}

TEST(EditText, DeviceTextDrawsInsideItsBoxOnly) {
  SwfWriter w(8, 100, 50, 12);
  w.background({255, 255, 255, 255});
  BitWriter t;
  t.u16(5);
  t.rect(0, 600, 0, 500);  // 30 x 25 px
  t.u8(0x80 | 0x04 | 0x08);  // initial text, colour, read-only; no font: the device font
  t.u8(0x00);
  t.rgba({0, 0, 200, 255});
  t.string("");
  t.string("WWWWWWWWWWWW");  // far wider than the box
  w.tag(37, t.take());
  w.place(at(1, 5, 10));  // 10..40 px across
  w.show_frame();
  auto p = make(w.finish());
  p->run_frame();
  p->render();
  int inside = 0, outside = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint8_t* px = p->pixels() + (size_t(y) * 100 + x) * 4;
      // White has equal red and blue, while full ink is 200 against 0. Blended edges count once
      // the text covers more than about a fifth of the pixel.
      bool ink = px[2] > px[0] + 40;  // blue text on white
      (x >= 10 && x < 40 && y < 25 ? inside : outside) += ink;
    }
  // Without a minimum inside, a renderer that drew no text at all would pass the check outside.
  EXPECT_GT(inside, 30);
  EXPECT_EQ(outside, 0);
}

TEST(Render, IdleFramesChangeNothing) {
  auto p = make(rewind_movie());
  p->run_frame();
  EXPECT_FALSE(p->render().empty());  // the first picture is drawn whole
  EXPECT_TRUE(p->render().empty());   // nothing moved
  p->run_frame();                     // frame 2 changes nothing either
  EXPECT_TRUE(p->render().empty());
  p->run_frame();  // frame 3 adds the blue square at x 30..40
  // The dirty area may be somewhat larger than the square but must cover it. Redrawing the red
  // square as well would pull x0 down to 5 or less.
  IRect dirty = p->render();
  EXPECT_FALSE(dirty.empty());
  EXPECT_LE(dirty.x0, 30);
  EXPECT_GE(dirty.x1, 40);
  EXPECT_GT(dirty.x0, 10);  // the red square at 5..15 is not redrawn
}

}  // namespace
}  // namespace brelvin::test
