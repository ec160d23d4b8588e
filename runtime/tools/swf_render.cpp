// swf-render FILE --frame N --out PNG [--size WxH] [--scale MODE] [--letterbox on|off]:
// frame N (from 1) at the movie's size, or in a frame of the given size with
// the stage placed as the page's options would place it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file_bytes.h"
#include "player/player.h"
#include "png_writer.h"

using namespace brelvin;

int main(int argc, char** argv) {
  std::string file, out;
  long frame = 1;
  int width = 0, height = 0;
  PlayerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option matches only when a value follows it and, for --size, --scale and --letterbox,
    // when that value is acceptable. Otherwise the chain falls through to the last branch, which
    // reports the option's name, held in a, even if i has already moved on.
    if (a == "--frame" && i + 1 < argc) frame = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {}
    else if (a == "--scale" && i + 1 < argc && display::parse_scale_mode(argv[i + 1], options.scale_mode)) ++i;
    else if (a == "--letterbox" && i + 1 < argc && (std::strcmp(argv[i + 1], "on") == 0 || std::strcmp(argv[i + 1], "off") == 0))
      options.letterbox = std::strcmp(argv[++i], "on") == 0;
    else if (file.empty() && a[0] != '-') file = a;
    else {
      std::fprintf(stderr, "swf-render: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  // strtol gives 0 for text that is no number, so "--frame abc" is turned away here by frame < 1.
  if (file.empty() || out.empty() || frame < 1) {
    std::fprintf(stderr, "usage: swf-render FILE --frame N --out PNG [--size WxH] [--scale showAll|noScale|exactFit|noBorder] [--letterbox on|off]\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tools::read_file(file, bytes, error)) {
    std::fprintf(stderr, "swf-render: %s\n", error.c_str());
    return 1;
  }
  auto player = Player::create({bytes.data(), bytes.size()}, options);
  if (!player.ok()) {
    std::fprintf(stderr, "swf-render: %s: %s\n", file.c_str(), player.error().c_str());
    return 1;
  }
  Player& p = *player.value();
  // Without a usable --size both values stay 0 and the player keeps the viewport it was created
  // with.
  if (width > 0 && height > 0) p.set_viewport(width, height);
  // Frames are reached by playing, not seeking: --frame 3 calls run_frame three times, and only
  // the state after the last call is rendered.
  for (long i = 0; i < frame; ++i) p.run_frame();
  p.render();
  // Script errors go to standard error without changing the exit status; the picture is still
  // written.
  for (const std::string& e : p.take_errors()) std::fprintf(stderr, "%s\n", e.c_str());
  if (!tools::write_png(out, p.pixels(), p.viewport_width(), p.viewport_height(), error)) {
    std::fprintf(stderr, "swf-render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
