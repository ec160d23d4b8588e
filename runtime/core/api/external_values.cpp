/*
 * Turns lists of external values into self-delimiting records laid end to end and reads them back,
 * so no count is stored and the end of the bytes ends the list.
 */
#include "api/external_values.h"

#include <cstring>

#include "base/reader.h"

namespace brelvin::api {

using display::ExternalValue;

std::string encode_values(const std::vector<ExternalValue>& values) {
  std::string out;
  for (const ExternalValue& v : values) {
    out += char(v.kind);
    if (v.kind == ExternalValue::Kind::Number) {
      char b[8];
      std::memcpy(b, &v.number, 8);
      out.append(b, 8);
    } else if (v.kind == ExternalValue::Kind::Boolean) {
      out += char(v.boolean ? 1 : 0);
    } else if (v.kind == ExternalValue::Kind::String) {
      uint32_t n = uint32_t(v.string.size());
      for (int i = 0; i < 4; ++i) out += char(n >> (8 * i));
      out += v.string;
    }
  }
  return out;
}

bool decode_values(ByteSpan bytes, std::vector<ExternalValue>& out) {
  Reader r(bytes);
  // At 4096 values reading stops and the result is still true, with the remaining bytes ignored.
  while (!r.at_end() && out.size() < 4096) {
    ExternalValue v;
    uint8_t kind = r.u8();
    if (kind > uint8_t(ExternalValue::Kind::String)) return false;
    v.kind = ExternalValue::Kind(kind);
    if (v.kind == ExternalValue::Kind::Number) v.number = r.f64_le();
    else if (v.kind == ExternalValue::Kind::Boolean) v.boolean = r.u8() != 0;
    else if (v.kind == ExternalValue::Kind::String) {
      uint32_t n = r.u32();
      ByteSpan s = r.bytes(n);
      v.string.assign(reinterpret_cast<const char*>(s.data), s.size);
    }
    // Checked before the value is kept, so one cut short by the end of the bytes is not added to
    // out.
    if (!r.ok()) return false;
    out.push_back(std::move(v));
  }
  return true;
}

}  // namespace brelvin::api
