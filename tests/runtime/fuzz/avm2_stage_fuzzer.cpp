// libFuzzer entry: "<document class>\0<ABC block>" as an ActionScript 3
// movie (FileAttributes, DoABC, SymbolClass binding the root to the class),
// run through the player for a few frames with mouse input and drawing, so
// the flash.* classes and the host see hostile blocks on a real stage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/player.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void put_tag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
  put16(out, code << 6 | 0x3f);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> movie_of(const uint8_t* name, size_t name_size, const uint8_t* abc, size_t abc_size) {
  // FWS, version 10, length patched below, a 100x80 px stage at 30 fps, 2 frames.
  std::vector<uint8_t> swf = {'F', 'W', 'S', 10, 0, 0, 0, 0, 0x60, 0x00, 0x3e, 0x80, 0x00, 0x32, 0x00, 0, 30};
  put16(swf, 2);
  put_tag(swf, 69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
  std::vector<uint8_t> doabc = {1, 0, 0, 0, 0};  // lazy-initialise flag, empty name
  doabc.insert(doabc.end(), abc, abc + abc_size);
  put_tag(swf, 82, doabc);
  std::vector<uint8_t> symbols = {1, 0, 0, 0};  // one symbol: character 0 (the root)
  symbols.insert(symbols.begin() + 4, name, name + name_size);
  symbols.push_back(0);
  put_tag(swf, 76, symbols);
  put_tag(swf, 1, {});
  put_tag(swf, 1, {});
  put_tag(swf, 0, {});
  uint32_t length = uint32_t(swf.size());
  std::memcpy(&swf[4], &length, 4);
  return swf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!nul) return 0;
  size_t name_size = size_t(nul - data);
  std::vector<uint8_t> swf = movie_of(data, name_size, nul + 1, size - name_size - 1);
  brelvin::PlayerOptions options;
  options.script_budget_ms = 50;  // a busy block is stopped well inside the fuzzer's timeout
  auto player = brelvin::Player::create({swf.data(), swf.size()}, options);
  if (!player.ok()) return 0;
  brelvin::Player& p = *player.value();
  p.set_viewport(50, 40);
  for (int frame = 0; frame < 3; ++frame) {
    p.run_frame();
    p.stage().mouse_move(10 * frame, 10);
    p.stage().mouse_down(10, 10);
    p.stage().mouse_up(10, 10);
    p.render();
  }
  p.take_trace();
  p.take_errors();
  return 0;
}
