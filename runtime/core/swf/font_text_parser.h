// Fonts (DefineFont 1-3, DefineFontInfo 1-2), static text (DefineText 1-2)
// and edit text (DefineEditText).
#pragma once
#include <string>

#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

// Readers start after the character id.
bool parse_font1(Reader& r, FontDef& out);
bool parse_font23(Reader& r, int version, FontDef& out);
// Adds names and codes to a DefineFont (1) definition.
bool parse_font_info(Reader& r, bool version2, FontDef& font);
bool parse_text(Reader& r, int version, TextDef& out);
bool parse_edit_text(Reader& r, EditTextDef& out);

}  // namespace brelvin::swf
