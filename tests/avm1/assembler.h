// Builds action bytes from a readable listing, so tests state programs the
// way a person reads them:
//
//   push "x", 1          ; values: "text", numbers, true, false, null,
//   setvariable          ;   undefined, r:N (register), c:N (constant)
//   loop:                ; a label; jump/if name one
//   if loop
//   constantpool "a" "b"
//   definefunction f a b {        ... }   (name "" for an anonymous one)
//   definefunction2 f regs=3 flags=this,args params=1:a,0:b { ... }
//   with { ... }
//   try catch=e { ... } catch { ... } finally { ... }   (catch=r:N too)
//   gotoframe 3 / gotolabel "l" / seturl ... (other operands as numbers or "text")
//
// Several actions may share a line, separated by ";". Errors are reported
// through ok()/error() rather than thrown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::avm1::test {

struct Assembly {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

Assembly assemble(const std::string& listing);

// A small SWF writer for movies the tests run through the player: frames of
// the main timeline with their actions, sprites, exports and placements.
class MovieBuilder {
 public:
  explicit MovieBuilder(int swf_version, int width = 200, int height = 100, int frame_rate = 24);
  struct ClipAction {
    uint32_t events;  // onClipEvent flag bits
    std::vector<uint8_t> actions;
  };
  MovieBuilder& actions(const std::vector<uint8_t>& bytes);
  MovieBuilder& init_actions(uint16_t sprite_id, const std::vector<uint8_t>& bytes);
  MovieBuilder& label(const std::string& name);
  // A sprite whose frames each run the given actions (empty: no actions).
  MovieBuilder& sprite(uint16_t id, const std::vector<std::vector<uint8_t>>& frames);
  MovieBuilder& export_symbol(uint16_t id, const std::string& name);
  // ImportAssets2: the symbol another movie exports as name, here as id.
  MovieBuilder& import_symbol(const std::string& url, uint16_t id, const std::string& name);
  // DefineSound of 16-bit mono PCM at 44.1 kHz.
  MovieBuilder& sound(uint16_t id, const std::vector<int16_t>& samples);
  // DefineVideoStream without frames: a Video for a NetStream to show.
  MovieBuilder& video_stream(uint16_t id, int width, int height);
  MovieBuilder& place(uint16_t id, int depth, const std::string& name, double x = 0, double y = 0,
                      const std::vector<ClipAction>& clip_actions = {});
  MovieBuilder& show_frame();
  std::vector<uint8_t> finish();

 private:
  void tag(uint32_t code, const std::vector<uint8_t>& body);
  int version_, width_, height_, rate_;
  uint16_t frames_ = 0;
  std::vector<uint8_t> tags_;
};

// A whole SWF file (uncompressed) of the given version whose frames each
// hold one DoAction block, for running through the player.
std::vector<uint8_t> movie_with_actions(int swf_version, const std::vector<std::vector<uint8_t>>& frames,
                                        int width = 200, int height = 100, int frame_rate = 24);

}  // namespace brelvin::avm1::test
