// Rendering speed of the native build at 800 x 600.
//   <build>/bin/runtime-bench [SWF...]
// Without arguments: the corpus's graphics_graphics.swf and the generated
// stress movie (300 moving gradient shapes). For each movie: time from load
// to the first drawn frame; frames per second over 300 frames as played
// (each frame run and its changed area drawn), against the movie's own rate;
// and whole-viewport redraws per second (what a frame costs when everything
// changes; graphics_graphics.swf stops on its first page, so its played
// figure is that of an idle movie).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "fixture_movies.h"
#include "player/player.h"

using namespace brelvin;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

static void bench(const std::string& name, const std::vector<uint8_t>& bytes) {
  auto t0 = Clock::now();
  auto player = Player::create({bytes.data(), bytes.size()}, {});
  if (!player.ok()) {
    std::printf("%-28s cannot load: %s\n", name.c_str(), player.error().c_str());
    return;
  }
  Player& p = *player.value();
  p.set_viewport(800, 600);
  p.run_frame();
  p.render();
  double first = ms_since(t0);
  const int frames = 300;
  auto t1 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    p.run_frame();
    p.render();
  }
  double ms = ms_since(t1);
  auto t2 = Clock::now();
  for (int i = 0; i < 100; ++i) {
    p.redraw_all();
    p.render();
  }
  double full = ms_since(t2) / 100;
  std::printf("%-28s load to first frame %6.1f ms | played %8.1f frames/s (movie rate %g) | full redraw %6.2f ms = %6.1f/s\n",
              name.c_str(), first, frames * 1000.0 / ms, p.movie().header().frame_rate, full, 1000 / full);
}

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files.push_back(std::string(BRELVIN_CORPUS_DIR) + "/graphics_graphics.swf");
  for (const std::string& f : files) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::read_file(f, bytes, error)) {
      std::printf("%s\n", error.c_str());
      continue;
    }
    bench(f.substr(f.find_last_of('/') + 1), bytes);
  }
  if (argc == 1) bench("stress (300 gradient shapes)", test::stress_movie(300));
  return 0;
}
