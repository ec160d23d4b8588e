// DefineButton, DefineButton2, DefineButtonCxform, DefineButtonSound.
#pragma once
#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

// Readers start after the button id.
bool parse_button(Reader& r, int version, ButtonDef& out);
void parse_button_cxform(Reader& r, ButtonDef& button);
void parse_button_sound(Reader& r, ButtonDef& button);

}  // namespace brelvin::swf
