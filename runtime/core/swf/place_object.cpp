/*
 * Decodes placement and removal tags from their raw bodies. The oldest placement is a fixed
 * record, while the later two open with flags that decide which optional fields follow. Those
 * fields carry no markers, so they must be read in exactly this order or the rest is misread. Clip
 * actions come last, and damage in them does not fail the placement.
 */
#include "swf/place_object.h"

#include "swf/records.h"
#include "swf/tag_codes.h"

namespace brelvin::swf {
namespace {

// Reads handlers until an empty event mask, the guard limit or the end of the data. Complete
// handlers read before a cut are kept. Event masks take four bytes from version 6 on and two
// before.
void read_clip_actions(Reader& r, uint8_t version, PlaceObject& p) {
  r.u16();  // reserved
  bool wide = version >= 6;
  if (wide) r.u32(); else r.u16();  // all event flags
  for (int guard = 0; guard < 1024 && r.ok(); ++guard) {
    uint32_t events = wide ? r.u32() : r.u16();
    if (events == 0 || !r.ok()) break;
    uint32_t size = r.u32();
    ClipAction a;
    a.events = events;
    if (events & (1u << 17)) {  // key press carries its key code
      a.key_code = r.u8();
      // The size includes the key code: a size of 10 leaves 9 bytes of actions.
      if (size > 0) --size;
    }
    a.actions = r.bytes(size);
    if (!r.ok()) break;
    p.clip_actions.push_back(a);
  }
}

}  // namespace

bool parse_place_object(const Tag& tag, uint8_t version, PlaceObject& p, std::string& error) {
  Reader r(tag.body);
  if (tag.code == uint16_t(TagCode::PlaceObject)) {
    p.has_character = true;
    p.character_id = r.u16();
    p.depth = r.u16();
    p.has_matrix = true;
    p.matrix = read_matrix(r);
    // No flag announces the colour transform; leftover bytes are the only sign of it.
    if (r.remaining() > 0) {
      p.has_cxform = true;
      p.cxform = read_cxform(r);
    }
    if (!r.ok()) error = "PlaceObject cut short";
    return r.ok();
  }
  bool v3 = tag.code == uint16_t(TagCode::PlaceObject3);
  uint8_t f1 = r.u8();
  // Zero for PlaceObject2, so the fields only version 3 has come out as absent.
  uint8_t f2 = v3 ? r.u8() : 0;
  bool has_clip_actions = f1 & 0x80;
  p.has_clip_depth = f1 & 0x40;
  p.has_name = f1 & 0x20;
  p.has_ratio = f1 & 0x10;
  p.has_cxform = f1 & 0x08;
  p.has_matrix = f1 & 0x04;
  p.has_character = f1 & 0x02;
  p.move = f1 & 0x01;
  bool has_image = f2 & 0x10;
  // An image flag together with a character also brings a class name, and its string has to be
  // consumed.
  p.has_class_name = (f2 & 0x08) || (has_image && p.has_character);
  p.has_cache = f2 & 0x04;
  p.has_blend = f2 & 0x02;
  p.has_filters = f2 & 0x01;
  p.has_visible = f2 & 0x20;
  p.has_background = f2 & 0x40;
  p.depth = r.u16();
  if (v3 && p.has_class_name) p.class_name = std::string(r.string());
  if (p.has_character) p.character_id = r.u16();
  if (p.has_matrix) p.matrix = read_matrix(r);
  if (p.has_cxform) p.cxform = read_cxform_with_alpha(r);
  if (p.has_ratio) p.ratio = r.u16();
  if (p.has_name) p.name = std::string(r.string());
  if (p.has_clip_depth) p.clip_depth = r.u16();
  if (p.has_filters) p.filters = read_filter_list(r);
  if (p.has_blend) {
    uint8_t b = r.u8();
    // 0 and 1 both become 0, 2 to 14 pass through, and 15 or more becomes Normal.
    p.blend = b <= 14 ? BlendMode(b < 2 ? 0 : b) : BlendMode::Normal;
  }
  if (p.has_cache) p.cache_as_bitmap = r.u8() != 0;
  if (p.has_visible) p.visible = r.u8() != 0;
  if (p.has_background) p.background = read_rgba(r);
  if (!r.ok()) {
    error = "PlaceObject2/3 cut short";
    return false;
  }
  if (has_clip_actions) read_clip_actions(r, version, p);
  return true;
}

bool parse_remove_object(const Tag& tag, RemoveObject& out) {
  Reader r(tag.body);
  // The older form stores a character id first; the depth alone is kept.
  if (tag.code == uint16_t(TagCode::RemoveObject)) r.u16();
  out.depth = r.u16();
  return r.ok();
}

}  // namespace brelvin::swf
