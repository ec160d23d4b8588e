// Loads started by ActionScript 1/2 built-ins (LoadVars, XML, loadVariables):
// the owner stays alive until the load ends, and `done` runs on the frame
// loop with what arrived (failures are also reported on the console).
#pragma once
#include <string_view>

#include "avm1/machine.h"
#include "display/loading.h"

namespace brelvin::avm1 {

using LoadDone = void (*)(Machine& m, Object* owner, const display::LoadResult& result);

uint32_t start_script_load(Machine& m, Object* owner, display::LoadRequest request, LoadDone done);
// Form-encoded variables put on an object ("a=1&b=2").
void decode_into(Machine& m, Object* target, std::string_view text);

}  // namespace brelvin::avm1
