// Generated movies shared by the tests, the browser test and the benchmark.
#pragma once
#include <cstdint>
#include <vector>

namespace brelvin::test {

// 48 frames at 24 fps, 200x150: a red square moving right one step per
// frame over a grey background; frame 1 labelled "start", frame 25 "middle".
// Frame 1 traces "timeline start" (an ActionScript 1 trace).
std::vector<uint8_t> timeline_movie();

// 800x600 at 30 fps, 60 frames: `count` gradient-filled shapes moving and
// turning every frame.
std::vector<uint8_t> stress_movie(int count);

}  // namespace brelvin::test
