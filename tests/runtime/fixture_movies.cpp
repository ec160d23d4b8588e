/*
 * Builds whole SWF movies in memory and returns their bytes, so nothing has to be read from disk.
 * Each function drives its own SwfWriter in file order: definitions come before the placements
 * that use them, a frame's actions, sound and placements come before its show_frame, and finish
 * yields the bytes. The functions share no state. Coordinates are in twips, 20 to the pixel, while
 * the stage sizes given to the writer are in pixels.
 */
#include "fixture_movies.h"

#include <cmath>
#include <string>

#include "swf_writer.h"

namespace brelvin::test {

std::vector<uint8_t> timeline_movie() {
  SwfWriter w(8, 200, 150, 24);
  w.background({128, 128, 128, 255});
  ShapeBuilder square;
  FillStyle red;
  red.color = {255, 0, 0, 255};
  square.fills.push_back(red);
  square.style(0, 1, 0);
  square.rect(0, 0, 400, 400);
  w.define_shape(1, 1, square, 0, 400, 0, 400);
  for (int f = 0; f < 48; ++f) {
    if (f == 0) {
      // The push length covers the type byte, 14 characters and the terminating zero: 1 + 14 + 1 =
      // 16. Changing the text means changing that byte.
      w.label("start");
      // Push "timeline start"; Trace; End.
      std::vector<uint8_t> a = {0x96, 16, 0, 0};
      for (char ch : std::string("timeline start")) a.push_back(uint8_t(ch));
      a.insert(a.end(), {0, 0x26, 0});
      w.do_action(a);
    }
    if (f == 24) w.label("middle");
    Placement p;
    p.depth = 1;
    // Only the first frame names the shape; later placements just move what depth 1 holds, from x
    // = 10 pixels by 3 a frame to 151.
    p.character = f == 0 ? 1 : 0;
    p.has_matrix = true;
    p.matrix = Matrix::translate(200 + f * 60, 1000);
    w.place(p);
    w.show_frame();
  }
  return w.finish('C');
}

std::vector<uint8_t> stress_movie(int count) {
  SwfWriter w(10, 800, 600, 30);
  w.background({255, 255, 255, 255});
  for (int i = 0; i < 4; ++i) {
    ShapeBuilder s;
    FillStyle g;
    g.kind = i % 2 ? FillStyle::Radial : FillStyle::Linear;
    // A gradient spans 32768 twips before its matrix, so 0.05 shrinks it to about 1638, just wider
    // than the 1600-twip shape.
    g.matrix = Matrix::scale(0.05, 0.05);
    g.stops = {{0, {uint8_t(60 * i), 80, 255, 255}}, {128, {255, uint8_t(50 * i), 0, 200}}, {255, {0, 200, 100, 255}}};
    s.fills.push_back(g);
    LineStyle l;
    l.width = 40;
    l.color = {0, 0, 0, 255};
    s.lines.push_back(l);
    s.style(0, 1, 1);
    s.move_to(-800, 0);
    s.curve_to(-800, -800, 0, -800);
    s.curve_to(800, -800, 800, 0);
    s.line_to(0, 800);
    s.line_to(-800, 0);
    // The bounds are the 800-twip outline plus half of the 40-twip line.
    w.define_shape(uint16_t(i + 1), 3, s, -820, 820, -820, 820);
  }
  for (int f = 0; f < 60; ++f) {
    for (int i = 0; i < count; ++i) {
      Placement p;
      p.depth = uint16_t(i + 1);
      p.character = f == 0 ? uint16_t(i % 4 + 1) : 0;
      p.has_matrix = true;
      double a = f * 0.1 + i * 0.37;
      double c = std::cos(a), s = std::sin(a);
      // Wraps positions at the stage size in pixels, then converts to twips: i = 10 in frame 0
      // gives 970 - 800 = 170 pixels.
      double x = std::fmod(i * 97.0 + f * 7.0, 800.0) * 20, y = std::fmod(i * 53.0 + f * 3.0, 600.0) * 20;
      p.matrix = {c, s, -s, c, x, y};
      w.place(p);
    }
    w.show_frame();
  }
  return w.finish('C');
}

std::vector<uint8_t> navigate_movie() {
  SwfWriter w(8, 100, 50, 12);
  w.background({0, 0, 255, 255});
  std::vector<uint8_t> a;
  for (const char* name : {"u", "t"}) {
    a.insert(a.end(), {0x96, 3, 0, 0, uint8_t(name[0]), 0});  // push the name
    a.push_back(0x1C);                                       // get its variable
  }
  // getURL2 pops the target first and then the URL, so "u" has to be pushed before "t".
  a.insert(a.end(), {0x9A, 1, 0, 0, 0});  // getURL2: no variables sent
  w.do_action(a);
  w.show_frame();
  // Without this the playhead would loop to the first frame and navigate again.
  w.do_action({0x07, 0});  // stop
  w.show_frame();
  return w.finish();
}

std::vector<uint8_t> sound_movie() {
  constexpr int kFps = 12, kBlock = 44100 / kFps;
  SwfWriter w(8, 100, 100, kFps);
  w.stream_head(3, 3, true, false, kBlock);
  for (int frame = 0; frame < 24; ++frame) {
    std::vector<uint8_t> block;
    for (int i = 0; i < kBlock; ++i) {
      // Time runs on across blocks of 3675 samples, so the tone has no phase jump at frame
      // borders.
      double t = double(frame * kBlock + i) / 44100;
      auto v = int16_t(std::lround(16384 * std::sin(2 * M_PI * 440 * t)));
      block.push_back(uint8_t(v)), block.push_back(uint8_t(uint16_t(v) >> 8));
    }
    w.stream_block(block);
    w.show_frame();
  }
  return w.finish();
}

std::vector<uint8_t> stuck_movie() {
  SwfWriter w(8, 100, 50, 24);
  w.background({0, 128, 0, 255});
  auto trace = [](const std::string& text) {
    // The length must fit one byte, which limits the text to 253 characters. No End action is
    // added, so callers can append more.
    std::vector<uint8_t> a = {0x96, uint8_t(text.size() + 2), 0, 0};
    a.insert(a.end(), text.begin(), text.end());
    a.insert(a.end(), {0, 0x26});
    return a;
  };
  std::vector<uint8_t> first = trace("stuck");
  // The offset 0xFFFB is -5, counted from the end of the 5-byte jump, so it lands on the jump
  // itself and "stuck" is traced only once.
  first.insert(first.end(), {0x99, 2, 0, 0xFB, 0xFF, 0});  // jump to itself; End
  w.do_action(first);
  w.show_frame();
  std::vector<uint8_t> second = trace("frame 2");
  second.push_back(0);
  w.do_action(second);
  w.show_frame();
  for (int f = 2; f < 24; ++f) w.show_frame();
  return w.finish();
}

const char* const kTextMovieLine =
    "Hi \xe4\xb8\xad\xe6\x96\x87 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xc3\xa9";

std::vector<uint8_t> text_movie() {
  SwfWriter w(8, 400, 200, 12);
  w.background({255, 255, 255, 255});
  w.define_device_font(1, "_sans", false, false);
  w.define_device_font(2, "_serif", false, false);
  w.define_device_font(3, "_sans", true, false);
  const Rgba ink{0, 0, 160, 255};
  for (uint16_t font = 1; font <= 3; ++font) {
    w.define_field(uint16_t(10 + font), 400 * 20, 40 * 20, font, 400, ink, kTextMovieLine, false, false, false);
    Placement p;
    p.depth = font;
    p.character = uint16_t(10 + font);
    p.has_matrix = true;
    p.matrix = Matrix::translate(0, (font - 1) * 40 * 20);
    w.place(p);
  }
  w.define_field(20, 400 * 20, 80 * 20, 1, 400, ink, "", true, true, true);
  Placement p;
  p.depth = 4;
  p.character = 20;
  p.has_matrix = true;
  p.matrix = Matrix::translate(0, 120 * 20);
  w.place(p);
  w.show_frame();
  return w.finish();
}

}  // namespace brelvin::test
