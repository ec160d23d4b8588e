#include "display/device_font.h"

#include <cstdint>

namespace brelvin::display {
namespace {

// Generated from the bundled font: per glyph its code, advance, and a range of
// commands; each command is a verb (0 move, 1 line, 2 quad) and its points.
#include "device_font_data.inc"

swf::FontDef build() {
  swf::FontDef f;
  f.name = "_sans";
  f.em_size = 1024;
  f.has_layout = true;
  f.ascent = kDeviceFontAscent;
  f.descent = kDeviceFontDescent;
  f.leading = 0;
  for (const DeviceGlyphEntry& e : kDeviceGlyphs) {
    swf::Glyph g;
    g.code = e.code;
    g.advance = e.advance;
    const int16_t* p = kDeviceFontCommands + e.first;
    const int16_t* end = kDeviceFontCommands + e.first + e.count;
    while (p < end) {
      int verb = *p++;
      if (verb == 0 && p + 2 <= end) {
        g.path.move_to({float(p[0]), float(p[1])});
        p += 2;
      } else if (verb == 1 && p + 2 <= end) {
        g.path.line_to({float(p[0]), float(p[1])});
        p += 2;
      } else if (verb == 2 && p + 4 <= end) {
        g.path.quad_to({float(p[0]), float(p[1])}, {float(p[2]), float(p[3])});
        p += 4;
      } else {
        break;
      }
    }
    f.glyphs.push_back(std::move(g));
  }
  return f;
}

}  // namespace

const swf::FontDef& device_font() {
  static const swf::FontDef font = build();
  return font;
}

}  // namespace brelvin::display
