// One handler per action, grouped by family in ops_*.cpp.
#pragma once
#include "avm1/machine.h"

namespace brelvin::avm1::ops {

#define ACTION(code, name, ver, operands, pops, pushes) void name(Machine& m, Frame& f, const Insn& in);
#include "avm1/actions.def"
#undef ACTION

}  // namespace brelvin::avm1::ops
