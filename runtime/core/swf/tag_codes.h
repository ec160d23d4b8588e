// Tag codes of the SWF format (swf/tag_codes.def).
#pragma once
#include <cstdint>

namespace brelvin::swf {

enum class TagCode : uint16_t {
#define TAG(name, code) name = code,
#include "swf/tag_codes.def"
#undef TAG
};

const char* tag_name(uint16_t code);

}  // namespace brelvin::swf
