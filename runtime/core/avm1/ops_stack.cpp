// Push, pop, registers and the constant pool.
#include "avm1/ops.h"

namespace brelvin::avm1::ops {

void Pop(Machine& m, Frame&, const Insn&) { m.pop(); }

void PushDuplicate(Machine& m, Frame&, const Insn&) {
  Value v = m.peek();
  m.push(v);
}

void StackSwap(Machine& m, Frame&, const Insn&) {
  Value a = m.pop();
  Value b = m.pop();
  m.push(a);
  m.push(b);
}

void StoreRegister(Machine& m, Frame& f, const Insn& in) {
  Value v = m.peek();  // may push, which moves the registers
  if (Value* r = f.reg(in.a)) *r = v;
}

void ConstantPool(Machine& m, Frame& f, const Insn& in) {
  Pool* pool = m.heap().make<avm1::Pool>();
  for (uint32_t lit : f.code->pools[in.a]) pool->strings.push_back(f.code->literals[lit]);
  f.pool = pool;
}

}  // namespace brelvin::avm1::ops
