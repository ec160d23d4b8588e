#include "swf/place_object.h"

#include "swf/records.h"
#include "swf/tag_codes.h"

namespace brelvin::swf {
namespace {

// Each filter's fixed size after its type byte; the variable ones are read.
bool skip_filter(Reader& r, uint8_t type) {
  switch (type) {
    case 0: r.skip(23); return true;  // drop shadow
    case 1: r.skip(9); return true;   // blur
    case 2: r.skip(15); return true;  // glow
    case 3: r.skip(27); return true;  // bevel
    case 4: case 7: {                 // gradient glow / gradient bevel
      uint8_t n = r.u8();
      r.skip(size_t(n) * 5 + 19);
      return true;
    }
    case 5: {  // convolution
      uint8_t w = r.u8(), h = r.u8();
      r.skip(8 + size_t(w) * h * 4 + 4 + 1);
      return true;
    }
    case 6: r.skip(80); return true;  // colour matrix
    default: return false;
  }
}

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
      if (size > 0) --size;
    }
    a.actions = r.bytes(size);
    if (!r.ok()) break;
    p.clip_actions.push_back(a);
  }
}

}  // namespace

std::vector<Filter> read_filter_list(Reader& r) {
  std::vector<Filter> filters;
  uint8_t count = r.u8();
  for (uint8_t i = 0; i < count && r.ok(); ++i) {
    Filter f;
    f.type = r.u8();
    size_t start = r.position();
    ByteSpan rest = r.rest();
    if (!skip_filter(r, f.type)) {
      r.fail("unknown filter type");
      break;
    }
    f.data = rest.sub(0, r.position() - start);
    filters.push_back(f);
  }
  return filters;
}

bool parse_place_object(const Tag& tag, uint8_t version, PlaceObject& p, std::string& error) {
  Reader r(tag.body);
  if (tag.code == uint16_t(TagCode::PlaceObject)) {
    p.has_character = true;
    p.character_id = r.u16();
    p.depth = r.u16();
    p.has_matrix = true;
    p.matrix = read_matrix(r);
    if (r.remaining() > 0) {
      p.has_cxform = true;
      p.cxform = read_cxform(r);
    }
    if (!r.ok()) error = "PlaceObject cut short";
    return r.ok();
  }
  bool v3 = tag.code == uint16_t(TagCode::PlaceObject3);
  uint8_t f1 = r.u8();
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
  p.has_class_name = (f2 & 0x08) || (has_image && p.has_character);
  bool has_cache = f2 & 0x04;
  p.has_blend = f2 & 0x02;
  p.has_filters = f2 & 0x01;
  p.has_visible = f2 & 0x20;
  bool has_background = f2 & 0x40;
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
    p.blend = b <= 14 ? BlendMode(b < 2 ? 0 : b) : BlendMode::Normal;
  }
  if (has_cache) r.u8();
  if (p.has_visible) p.visible = r.u8() != 0;
  if (has_background) r.u32();
  if (!r.ok()) {
    error = "PlaceObject2/3 cut short";
    return false;
  }
  if (has_clip_actions) read_clip_actions(r, version, p);
  return true;
}

bool parse_remove_object(const Tag& tag, RemoveObject& out) {
  Reader r(tag.body);
  if (tag.code == uint16_t(TagCode::RemoveObject)) r.u16();
  out.depth = r.u16();
  return r.ok();
}

}  // namespace brelvin::swf
