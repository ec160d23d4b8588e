// libFuzzer entry for the AMF readers: the first byte picks AMF0 (FLV script
// data, AS2 shared objects) or AMF3 (ByteArray.readObject). Every value read
// is written again and read back: what the writer makes must read cleanly to
// its end, and for AMF0 writing that once more gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avm2/amf3.h"
#include "avm2/machine.h"
#include "media/amf0.h"

using namespace brelvin;

namespace {

void amf0_values(ByteSpan bytes) {
  Reader in(bytes);
  while (in.ok() && !in.at_end()) {
    amf0::Value v = amf0::read_value(in);
    if (!in.ok()) return;
    std::vector<uint8_t> written;
    amf0::write_value(v, written);
    Reader again(written.data(), written.size());
    amf0::Value copy = amf0::read_value(again);
    if (!again.ok() || !again.at_end()) __builtin_trap();
    std::vector<uint8_t> rewritten;
    amf0::write_value(copy, rewritten);
    if (rewritten != written) __builtin_trap();
  }
}

// One machine for every input (making one costs far more than a read): an
// input leaves nothing behind but garbage and a pending error.
avm2::Machine& machine() {
  static avm2::Machine* m = [] {
    avm2::Options options;
    options.script_time_budget_ms = 20;
    return new avm2::Machine(options);
  }();
  return *m;
}

void amf3_values(ByteSpan bytes) {
  avm2::Machine& m = machine();
  std::vector<uint8_t> in(bytes.data, bytes.data + bytes.size);
  uint32_t pos = 0;
  while (pos < in.size()) {
    avm2::Value v = avm2::amf3_read(m, in, pos);
    if (m.thrown()) return;
    std::vector<uint8_t> written;
    avm2::amf3_write(m, v, written);
    if (m.thrown()) return;  // past the writer's own depth bound
    uint32_t at = 0;
    avm2::amf3_read(m, written, at);
    if (m.thrown() || at != written.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ByteSpan rest{data + 1, size - 1};
  if (data[0] & 1) {
    amf3_values(rest);
    machine().take_exception();
    machine().collect();
  } else {
    amf0_values(rest);
  }
  return 0;
}
