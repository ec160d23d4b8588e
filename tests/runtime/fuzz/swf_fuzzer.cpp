// libFuzzer entry: any bytes as a movie, both script machines on. Loading, a
// few frames with mouse input, mixing their sound and drawing into a small
// viewport must end cleanly.
#include <cstddef>
#include <cstdint>

#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brelvin::PlayerOptions options;
  // Both script machines run; a busy script is stopped well inside the
  // fuzzer's own timeout.
  options.script_budget_ms = 50;
  auto player = brelvin::Player::create({data, size}, options);
  if (!player.ok()) return 0;
  brelvin::Player& p = *player.value();
  p.set_viewport(64, 48);
  int16_t sound[2 * 1024];
  for (int frame = 0; frame < 3; ++frame) {
    p.run_frame();
    p.mix_audio(sound, 1024);
    p.stage().mouse_move(10 * frame, 10);
    p.stage().mouse_down(10, 10);
    p.stage().mouse_up(10, 10);
    p.render();
  }
  p.take_trace();
  p.take_errors();
  return 0;
}
