// Runs a clip's timeline: the control tags of each frame, and gotos that
// rebuild the display list of the target frame (rewinding included).
#pragma once
#include <cstdint>

namespace brelvin::display {

class MovieClip;

class Timeline {
 public:
  // Enters the next frame of a clip (frame 1 after the last; the first frame
  // when none was entered yet).
  static void advance(MovieClip& clip);
  // Makes frame (1-based, clamped) current; its actions are queued, the
  // skipped frames' are not.
  static void goto_frame(MovieClip& clip, uint32_t frame);

 private:
  static void run_frame(MovieClip& clip, uint32_t index, bool queue_actions);
  static void rebuild(MovieClip& clip, uint32_t index);
};

}  // namespace brelvin::display
