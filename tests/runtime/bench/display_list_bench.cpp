// How the display list scales: a movie that makes N empty clips by name and
// depth and then sets a property of each by name, for N and 2N (the times
// should be about 1:2); and one shape of a million edges: its load and its
// first drawn frame.
//   <build>/bin/display-list-bench [N [EDGES]]   (N 20000, EDGES 1000000 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler.h"
#include "player/player.h"
#include "swf_writer.h"

using namespace brelvin;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// for (i = 0; i < n; ++i) { createEmptyMovieClip("c" + i, i); _root["c" + i]._x = i % 500; }
static std::vector<uint8_t> clips_movie(int n) {
  std::string listing = R"(push 0; storeregister 1; pop
      make:
      push r:1, "c", r:1; add2; push 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
      push "_root"; getvariable; push "c", r:1; add2; getmember; push "_x", r:1, 500; modulo; setmember
      push r:1; increment; storeregister 1; push )" + std::to_string(n) + R"(; less2; if make
      push "made"; trace)";
  avm1::test::Assembly a = avm1::test::assemble(listing);
  if (!a.ok()) {
    std::fprintf(stderr, "listing does not assemble: %s\n", a.error.c_str());
    std::exit(1);
  }
  return avm1::test::movie_with_actions(8, {a.bytes}, 800, 600);
}

// Player options for a benchmark: scripts may run as long as they need.
static PlayerOptions unlimited() {
  PlayerOptions o;
  o.script_budget_ms = 600000;
  return o;
}

static double time_clips(int n) {
  std::vector<uint8_t> swf = clips_movie(n);
  auto t0 = Clock::now();
  auto player = Player::create({swf.data(), swf.size()}, unlimited());
  if (!player.ok()) {
    std::fprintf(stderr, "cannot load the clips movie: %s\n", player.error().c_str());
    std::exit(1);
  }
  player.value()->set_viewport(800, 600);
  player.value()->run_frame();
  player.value()->render();
  return ms_since(t0);
}

// A zigzag filled across the stage, one million straight edges.
static std::vector<uint8_t> huge_shape_movie(int edges) {
  test::SwfWriter w(8, 800, 600, 24);
  test::ShapeBuilder s;
  test::FillStyle red;
  red.color = {200, 40, 40, 255};
  s.fills.push_back(red);
  s.style(0, 1, 0);
  s.move_to(0, 0);
  for (int i = 1; i < edges; ++i) s.line_to(int(int64_t(i) * 16000 / edges), i % 2 ? 12000 : 0);
  s.line_to(0, 0);
  w.define_shape(1, 3, s, 0, 16000, 0, 12000);
  test::Placement p;
  p.character = 1;
  w.place(p);
  w.show_frame();
  return w.finish();
}

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  double small = time_clips(n), large = time_clips(2 * n);
  std::printf("createEmptyMovieClip %6d clips: %8.1f ms\n", n, small);
  std::printf("createEmptyMovieClip %6d clips: %8.1f ms\n", 2 * n, large);
  std::printf("ratio (2N / N; linear is about 2): %.2f\n", large / small);

  const int edges = argc > 2 ? std::atoi(argv[2]) : 1000000;
  std::vector<uint8_t> swf = huge_shape_movie(edges);
  auto t0 = Clock::now();
  auto player = Player::create({swf.data(), swf.size()}, unlimited());
  if (!player.ok()) {
    std::fprintf(stderr, "cannot load the shape movie: %s\n", player.error().c_str());
    return 1;
  }
  double load = ms_since(t0);
  player.value()->set_viewport(800, 600);
  auto t1 = Clock::now();
  player.value()->run_frame();
  player.value()->render();
  std::printf("one shape of %d edges: load %.1f ms, first frame %.1f ms\n", edges, load, ms_since(t1));
  return 0;
}
