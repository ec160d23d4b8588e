/*
 * Looks up a tag's name by expanding the tag list into switch cases; codes outside the list give
 * "Unknown".
 */
#include "swf/tag_codes.h"

namespace brelvin::swf {

const char* tag_name(uint16_t code) {
  switch (TagCode(code)) {
#define TAG(name, code) \
  case TagCode::name:   \
    return #name;
#include "swf/tag_codes.def"
#undef TAG
  }
  return "Unknown";
}

}  // namespace brelvin::swf
