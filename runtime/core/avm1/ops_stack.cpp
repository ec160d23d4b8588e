// Push, pop, registers and the constant pool.
#include "avm1/ops.h"

namespace brelvin::avm1::ops {

void Push(Machine& m, Frame& f, const Insn& in) {
  const PushItem* item = f.code->pushes.data() + in.a;
  for (uint32_t i = 0; i < in.b; ++i, ++item) {
    switch (item->type) {
      case PushItem::String: m.push(Value::string(f.code->literals[item->index])); break;
      case PushItem::Float:
      case PushItem::Double:
      case PushItem::Integer: m.push(Value::number(item->number)); break;
      case PushItem::Null: m.push(Value::null()); break;
      case PushItem::Undefined: m.push(Value()); break;
      case PushItem::Register: {
        Value* r = f.reg(item->index);
        m.push(r ? *r : Value());
        break;
      }
      case PushItem::Boolean: m.push(Value::boolean(item->index != 0)); break;
      case PushItem::Constant8:
      case PushItem::Constant16:
        // The pool is set at run time, so its indexes are checked here.
        if (f.pool && item->index < f.pool->strings.size())
          m.push(Value::string(f.pool->strings[item->index]));
        else
          m.push(Value());
        break;
    }
  }
}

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
