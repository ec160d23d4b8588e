// Decoding of method bodies into instructions, with the structural checks
// that make a malformed body fail before it runs.
#pragma once

#include <string>
#include <vector>

#include "abc.h"

namespace brelvin::avm2 {

// Decodes `code` into body.code and checks it: known opcodes, pool and
// register operands in range, branch targets on instruction boundaries,
// operand stack and scope stack within the body's declared limits on every
// path, exception ranges and handlers on instruction boundaries. `raw`
// holds the exception table with byte offsets; it is stored with
// instruction indexes. Returns an error text, empty when the body is sound.
std::string decode_and_verify(const AbcFile& abc, MethodBody& body, const uint8_t* code,
                              size_t size, const std::vector<ExceptionInfo>& raw);

}  // namespace brelvin::avm2
