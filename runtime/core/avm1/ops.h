// One handler per action, grouped by family in ops_*.cpp.
#pragma once
#include "avm1/display_bridge.h"
#include "avm1/machine.h"

namespace brelvin::avm1::ops {

#define ACTION(code, name, ver, operands, pops, pushes) void name(Machine& m, Frame& f, const Insn& in);
#include "avm1/actions.def"
#undef ACTION

// Address requests of GetURL, GetURL2 and the methods that open or load
// addresses: checked against the options, then handed to the bridge.
void request_url(Machine& m, const UrlRequest& r);
// A clip's variables as "name=value&..." for requests that send them.
std::string url_encode_variables(Machine& m, Object* obj);

}  // namespace brelvin::avm1::ops
