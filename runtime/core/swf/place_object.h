// PlaceObject 1-3 and RemoveObject 1-2, parsed when a frame runs.
#pragma once
#include <string>
#include <vector>

#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

struct PlaceObject {
  bool move = false;  // modifies the object already at depth
  bool has_character = false, has_matrix = false, has_cxform = false, has_ratio = false,
       has_name = false, has_clip_depth = false, has_filters = false, has_blend = false,
       has_visible = false, has_class_name = false, has_cache = false, has_background = false;
  uint16_t character_id = 0;
  uint16_t depth = 0;
  Matrix matrix;
  ColorTransform cxform;
  uint16_t ratio = 0;
  std::string name, class_name;
  uint16_t clip_depth = 0;
  std::vector<Filter> filters;
  BlendMode blend = BlendMode::Normal;
  bool visible = true;
  bool cache_as_bitmap = false;
  Rgba background;  // an opaque background behind the object
  std::vector<ClipAction> clip_actions;
};

// False (with the reason) for a tag that is not a usable placement.
bool parse_place_object(const Tag& tag, uint8_t swf_version, PlaceObject& out, std::string& error);

struct RemoveObject {
  uint16_t depth = 0;
};
bool parse_remove_object(const Tag& tag, RemoveObject& out);

std::vector<Filter> read_filter_list(Reader& r);

}  // namespace brelvin::swf
