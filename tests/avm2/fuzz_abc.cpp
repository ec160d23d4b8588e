// libFuzzer entry: an ABC block through the parser, the verifier and (when
// it parses) the machine with tight limits. Any crash, hang or sanitizer
// report is a fault; script errors are fine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avm2/abc.h"
#include "avm2/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brelvin::avm2;
  AbcResult parsed = parse_abc(data, size);
  if (!parsed.abc) return 0;
  for (const MethodBody& b : parsed.abc->bodies) (void)disassemble(*parsed.abc, b);
  Options o;
  o.script_time_budget_ms = 20;
  o.max_call_depth = 40;
  o.max_stack = 1 << 14;
  Machine m(o);
  std::string error;
  m.load_abc(data, size, error);
  m.run_timers(1e9);
  m.collect();
  return 0;
}
