// libFuzzer entry: any bytes as an action block, decoded, checked and run
// with tight limits. The first byte picks the SWF version the block runs as.
#include <cstddef>
#include <cstdint>

#include "avm1/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brelvin::avm1;
  if (size < 1) return 0;
  Options o;
  o.swf_version = 4 + data[0] % 5;
  o.script_time_budget_ms = 20;
  o.max_stack = 4096;
  o.max_call_depth = 64;
  // Collect at every safe point, so a value the collector misses is freed
  // at once and the address checker sees its use.
  o.gc_threshold_bytes = 1;
  Machine m(o);
  m.root = m.new_object();
  brelvin::ByteSpan bytes(data + 1, size - 1);
  m.run_actions(bytes, m.root);
  // Timers a block set up, run once, and a collection with them live.
  m.tick_timers();
  m.heap().collect();
  m.run_actions(bytes, m.root);
  return 0;
}
