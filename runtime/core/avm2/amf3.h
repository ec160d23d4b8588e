// AMF3 encoding of script values, for ByteArray.writeObject and readObject.
#pragma once

#include <cstdint>
#include <vector>

#include "machine.h"

namespace brelvin::avm2 {

// Appends one value with fresh reference tables.
void amf3_write(Machine& m, Value v, std::vector<uint8_t>& out);
// Reads one value at `pos` and moves past it; on bad input an error is thrown
// in the machine and undefined returned.
Value amf3_read(Machine& m, const std::vector<uint8_t>& in, uint32_t& pos);

}  // namespace brelvin::avm2
