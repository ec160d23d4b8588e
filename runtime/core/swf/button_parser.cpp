/*
 * Reads button definitions: the records that place characters for each button state, the actions
 * run on state changes, and the colour transform and sounds that come in tags of their own.
 * parse_button reads the records first in both versions. Version 1 then has one action list, while
 * version 2 finds a chain of conditional ones through an offset.
 */
#include "swf/button_parser.h"

#include "swf/place_object.h"
#include "swf/records.h"

namespace brelvin::swf {
namespace {

constexpr size_t kMaxRecords = 4096;

// Only a zero flags byte ends the list with success. The fields must be read in stream order, and
// a record cut short is not kept.
bool read_records(Reader& r, int version, ButtonDef& out) {
  while (r.ok()) {
    uint8_t flags = r.u8();
    if (flags == 0) return true;
    if (out.records.size() >= kMaxRecords) {
      r.fail("too many button records");
      return false;
    }
    ButtonRecord rec;
    bool has_blend = flags & 0x20, has_filters = flags & 0x10;
    rec.hit = flags & 0x08;
    rec.down = flags & 0x04;
    rec.over = flags & 0x02;
    rec.up = flags & 0x01;
    rec.character_id = r.u16();
    rec.depth = r.u16();
    rec.matrix = read_matrix(r);
    if (version == 2) {
      rec.cxform = read_cxform_with_alpha(r);
      if (has_filters) rec.filters = read_filter_list(r);
      if (has_blend) {
        uint8_t b = r.u8();
        // Values outside 2..14 have no blend mode of their own here and become Normal.
        rec.blend = b >= 2 && b <= 14 ? BlendMode(b) : BlendMode::Normal;
      }
    }
    if (r.ok()) out.records.push_back(rec);
  }
  return false;
}

// The format's condition bits, most significant first, mapped to ours.
uint16_t read_conditions(Reader& r) {
  static const uint16_t kFirstByte[8] = {kIdleToOverDown,   kOutDownToIdle,
                                         kOutDownToOverDown, kOverDownToOutDown,
                                         kOverDownToOverUp,  kOverUpToOverDown,
                                         kOverUpToIdle,      kIdleToOverUp};
  uint16_t c = 0;
  for (uint16_t bit : kFirstByte)
    if (r.flag()) c |= bit;
  // The key code sits between the first eight conditions and the ninth, but ends up above them
  // all: key 13 gives 13 << 9 = 6656.
  uint32_t key = r.ub(7);
  if (r.flag()) c |= kOverDownToIdle;
  return uint16_t(c | key << 9);
}

}  // namespace

bool parse_button(Reader& r, int version, ButtonDef& out) {
  if (version == 1) {
    if (!read_records(r, 1, out)) return false;
    // One action list, run on release inside the button.
    out.actions.push_back({kOverDownToOverUp, r.rest()});
    return true;
  }
  out.track_as_menu = r.u8() & 1;
  // The action offset counts from its own field, so the position is taken before reading it.
  size_t start = r.position();
  uint16_t action_offset = r.u16();
  if (!read_records(r, 2, out)) return false;
  if (action_offset == 0) return true;
  Reader a = r.from(start + action_offset);
  for (int guard = 0; guard < 4096 && a.ok() && !a.at_end(); ++guard) {
    size_t at = a.position();
    uint16_t size = a.u16();
    uint16_t conditions = read_conditions(a);
    // The size includes the 4 bytes of size and conditions, so 20 leaves 16 bytes of actions. Zero
    // marks the last record, which takes all that remains.
    size_t body = size ? (size >= 4 ? size - 4 : 0) : a.remaining();
    ByteSpan actions = a.bytes(std::min(body, a.remaining()));
    out.actions.push_back({conditions, actions});
    if (size == 0) break;
    a = a.from(at + size);
  }
  return true;
}

void parse_button_cxform(Reader& r, ButtonDef& button) { button.cxform = read_cxform(r); }

void parse_button_sound(Reader& r, ButtonDef& button) {
  for (int i = 0; i < 4; ++i) {
    button.sounds[i] = r.u16();
    // An empty slot has no sound info after it; reading one would shift the slots that follow.
    if (button.sounds[i]) button.sound_infos[i] = read_sound_info(r);
  }
}

}  // namespace brelvin::swf
