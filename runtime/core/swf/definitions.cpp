/*
 * Linear lookups in parsed definitions, where the first match wins; labels and export names ignore
 * case, and a miss gives -1, or 0 for an export id.
 */
#include "swf/definitions.h"

#include <cctype>

#include "swf/movie.h"

namespace brelvin::swf {

int FontDef::glyph_for_code(uint16_t code) const {
  for (size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i].code == code) return int(i);
  return -1;
}

static bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: tolower is undefined for negative char values.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

int Timeline::frame_for_label(std::string_view name) const {
  for (const auto& [label, frame] : labels)
    if (equal_nocase(label, name)) return int(frame);
  return -1;
}

uint16_t Movie::exported_id(std::string_view name) const {
  for (const ExportEntry& e : exports)
    if (equal_nocase(e.name, name)) return e.id;
  return 0;
}

}  // namespace brelvin::swf
