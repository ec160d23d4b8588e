// libFuzzer entry: any bytes as the first frame's actions of a small movie
// (a stage, an exported sprite, a placed clip), run for a few frames with
// mouse and key input, so the display-facing built-ins see hostile calls.
#include <cstddef>
#include <cstdint>

#include "assembler.h"
#include "avm1/display_host.h"
#include "display/stage.h"
#include "swf/movie.h"

using namespace brelvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> actions(data, data + size);
  auto swf = avm1::test::MovieBuilder(8)
                 .sprite(1, {{}, {}})
                 .export_symbol(1, "S")
                 .place(1, 1, "p", 20, 20)
                 .actions(actions)
                 .show_frame()
                 .show_frame()
                 .finish();
  auto movie = swf::load_movie(ByteSpan(swf.data(), swf.size()));
  if (!movie.ok()) return 0;
  display::StageOptions o;
  o.avm1 = &display::create_avm1_host;
  o.allow_script_access = true;
  // Endless loops are stopped well inside the fuzzer's own timeout.
  o.script_budget_ms = 50;
  display::Stage stage(movie.value(), o);
  double now = 0;
  for (int frame = 0; frame < 4; ++frame) {
    now += 40;
    stage.set_now_ms(now);
    stage.advance_frame();
    stage.mouse_move(25, 25);
    stage.mouse_down(25, 25);
    stage.mouse_up(25, 25);
    stage.key_down(37, 0);
    stage.key_up(37, 0);
  }
  return 0;
}
