// The font for text without embedded glyphs: a Latin subset of a bundled open
// font, turned into tables when the core is built.
#pragma once
#include "swf/definitions.h"

namespace brelvin::display {

// Glyph outlines in a 1024-unit em, y down, baseline at 0, like embedded fonts.
const swf::FontDef& device_font();

}  // namespace brelvin::display
