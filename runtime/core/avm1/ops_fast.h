// The common cases of the actions most scripts spend their time in, inlined
// into the loop (interp.cpp): a call per action costs as much as the work of
// most. Each falls back to its ops:: handler for everything else; the ones
// not named here are the ops:: handlers themselves.
#pragma once
#include "avm1/ops.h"

namespace brelvin::avm1::fast {

using namespace ops;

// in.a is the index of the first item in pushes and in.b the number of items. Room for the whole
// batch is made once and filled in place; when extend returns null, nothing is written.
inline void Push(Machine& m, Frame& f, const Insn& in) {
  const PushItem* item = f.code->pushes.data() + in.a;
  Value* out = m.extend(in.b);
  if (!out) return;
  for (const PushItem* last = item + in.b; item != last; ++item, ++out) {
    switch (item->type) {
      case PushItem::String: *out = Value::string(f.code->literals[item->index]); break;
      case PushItem::Float:
      case PushItem::Double:
      case PushItem::Integer: *out = Value::number(item->number); break;
      case PushItem::Null: *out = Value::null(); break;
      case PushItem::Undefined: *out = Value(); break;
      case PushItem::Register: {
        // Fetched after extend, since growing the stack can move the registers. A register the
        // frame does not have reads as undefined.
        Value* r = f.reg(item->index);
        *out = r ? *r : Value();
        break;
      }
      case PushItem::Boolean: *out = Value::boolean(item->index != 0); break;
      case PushItem::Constant8:
      case PushItem::Constant16:
        // The pool is set at run time, so its indexes are checked here.
        if (f.pool && item->index < f.pool->strings.size()) *out = Value::string(f.pool->strings[item->index]);
        else *out = Value();
        break;
    }
  }
}

inline void Pop(Machine& m, Frame& f, const Insn& in) {
  if (m.top(1)) m.stack.pop_back();
  else ops::Pop(m, f, in);
}

inline void Jump(Machine& m, Frame& f, const Insn& in) {
  // A target below pc closes a loop, so every backward jump passes loop_safe_point; a forward jump
  // cannot repeat by itself and skips it.
  if (in.a < f.pc) m.loop_safe_point();
  f.pc = in.a;
}

inline void If(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  // Only a real boolean is decided here; other conditions need a conversion, and an empty stack
  // has no condition at all.
  if (!p || !p->is_boolean()) return ops::If(m, f, in);
  // Copied out first, because pop_back removes the slot p points to. The pop comes before the
  // branch, so both outcomes leave the stack at the same depth.
  bool jump = p->b;
  m.stack.pop_back();
  if (!jump) return;
  if (in.a < f.pc) m.loop_safe_point();
  f.pc = in.a;
}

inline void GetVariable(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  if (p && p->is_string()) {
    // in.b picks this instruction's cache entry. The name is matched by Str pointer, not by text,
    // so an equal name held in another Str just takes the slower path. On a hit the value
    // overwrites the name, and the stack depth stays the same.
    VarCache& c = f.code->var_caches[in.b];
    Object* holder;
    if (c.name == p->s)
      if (Property* found = m.cached_variable(f.scope, c, &holder)) {
        *p = found->value;
        return;
      }
  }
  ops::GetVariable(m, f, in);
}

inline void SetVariable(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(2);  // the name, then the value
  if (p && p[0].is_string()) {
    // The same check as in GetVariable, but a holder with watches is left to the ops:: handler,
    // because this path stores the value without consulting them.
    VarCache& c = f.code->var_caches[in.b];
    Object* holder;
    if (c.name == p[0].s)
      if (Property* found = m.cached_variable(f.scope, c, &holder); found && holder->watches.empty()) {
        // Writing to a read-only variable is silently dropped, yet the name and value are still
        // popped as for a normal store.
        if (!(found->flags & kReadOnly)) found->value = p[1];
        m.stack.pop_back();
        m.stack.pop_back();
        return;
      }
  }
  ops::SetVariable(m, f, in);
}

// Both operands numbers: the result takes their place (b was pushed first).
template <typename Op>
inline bool on_numbers(Machine& m, Op op) {
  Value* p = m.top(2);
  // Returns false before touching the stack, so the ops:: handler finds both operands where they
  // were.
  if (!p || !p[0].is_number() || !p[1].is_number()) return false;
  p[0] = op(p[0].n, p[1].n);
  m.stack.pop_back();
  return true;
}

inline void Add2(Machine& m, Frame& f, const Insn& in) {
  // Number pairs alone are added here; a pair with a string in it goes to ops::Add2.
  if (!on_numbers(m, [](double b, double a) { return Value::number(b + a); })) ops::Add2(m, f, in);
}

inline void Subtract(Machine& m, Frame& f, const Insn& in) {
  // The value pushed first is the left operand: pushing 7 and then 2 gives b = 7, a = 2 and the
  // result 5.
  if (!on_numbers(m, [](double b, double a) { return Value::number(b - a); })) ops::Subtract(m, f, in);
}

inline void Multiply(Machine& m, Frame& f, const Insn& in) {
  if (!on_numbers(m, [](double b, double a) { return Value::number(b * a); })) ops::Multiply(m, f, in);
}

inline void Less2(Machine& m, Frame& f, const Insn& in) {
  // A value differs from itself only when it is NaN, so a NaN on either side yields undefined
  // instead of false.
  auto less = [](double b, double a) { return a != a || b != b ? Value() : Value::boolean(b < a); };
  if (!on_numbers(m, less)) ops::Less2(m, f, in);
}

inline void Greater(Machine& m, Frame& f, const Insn& in) {
  if (!on_numbers(m, [](double b, double a) { return Value::boolean(b > a); })) ops::Greater(m, f, in);
}

inline void Equals2(Machine& m, Frame& f, const Insn& in) {
  if (!on_numbers(m, [](double b, double a) { return Value::boolean(b == a); })) ops::Equals2(m, f, in);
}

inline void StrictEquals(Machine& m, Frame& f, const Insn& in) {
  if (!on_numbers(m, [](double b, double a) { return Value::boolean(b == a); })) ops::StrictEquals(m, f, in);
}

inline void BitAnd(Machine& m, Frame& f, const Insn& in) {
  // Both operands are cut to 32-bit integers first, so 6.7 & 3 works on 6 and 3 and gives 2.
  auto op = [](double b, double a) { return Value::number(double(to_int32(b) & to_int32(a))); };
  if (!on_numbers(m, op)) ops::BitAnd(m, f, in);
}

inline void Increment(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  if (p && p->is_number()) p->n += 1;
  else ops::Increment(m, f, in);
}

inline void Decrement(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  if (p && p->is_number()) p->n -= 1;
  else ops::Decrement(m, f, in);
}

inline void Not(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  // Flipped in its slot. Before SWF 5, and for values that are not booleans, the ops:: handler
  // decides the result.
  if (p && p->is_boolean() && m.version() >= 5) p->b = !p->b;
  else ops::Not(m, f, in);
}

inline void StoreRegister(Machine& m, Frame& f, const Insn& in) {
  Value* p = m.top(1);
  if (!p) return ops::StoreRegister(m, f, in);
  // The value is copied, not popped. Nothing is pushed between taking p and writing r, so both
  // pointers still hold.
  if (Value* r = f.reg(in.a)) *r = *p;
}

inline void PushDuplicate(Machine& m, Frame& f, const Insn& in) {
  if (!m.top(1)) return ops::PushDuplicate(m, f, in);
  // Copied to a local first, since extend may move the stack and leave a reference into it
  // dangling.
  Value v = m.stack.back();
  if (Value* out = m.extend(1)) *out = v;
}

}  // namespace brelvin::avm1::fast
