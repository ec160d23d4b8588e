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

// ActionScript 2, 100x50, two frames: frame 1 opens the address in the movie
// parameter "u" in the window named by "t" (getURL), frame 2 stops.
std::vector<uint8_t> navigate_movie();

// 100x100 at 12 fps, 24 frames that loop: stream sound, a 440 Hz tone at
// half level in 44.1 kHz PCM blocks, one per frame.
std::vector<uint8_t> sound_movie();

// ActionScript 1, 100x50 at 24 fps, 24 frames: frame 1 traces "stuck" and
// then loops forever; frame 2 traces "frame 2". Its scripts must be stopped
// while its timeline goes on.
std::vector<uint8_t> stuck_movie();

// 400x200 at 12 fps, one frame of device text, 20 px, dark blue on white:
// "Hi 中文 Привет é" in _sans (y 0-40), _serif (40-80) and bold _sans
// (80-120) fields; an empty multiline input field with a border (120-200).
std::vector<uint8_t> text_movie();
extern const char* const kTextMovieLine;

}  // namespace brelvin::test
