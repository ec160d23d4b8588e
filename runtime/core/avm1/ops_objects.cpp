// Calls, construction, literals, functions, classes, and the remaining
// SWF 4 actions that reach the player (trace, time, clips).
#include <cmath>

#include "avm1/ops.h"
#include "avm1/display_bridge.h"

namespace brelvin::avm1::ops {

// Defined in ops_vars.cpp; NewMethod uses it to find a constructor the same way GetMember reads a
// member.
Value get_member(Machine& m, const Value& obj, const Value& name);

namespace {

// Arguments popped off the stack, first popped first. Most calls pass a
// few, which stay in the object; the count is capped by what the frame has
// on the stack, so a bogus count cannot allocate.
class Args {
 public:
  // Expects the count on top of the stack with the arguments below it, and removes them all.
  explicit Args(Machine& m) {
    double n = m.to_number(m.pop());
    size_t have = m.stack.size() - m.frame->stack_base;
    // The comparison is false for NaN and negative counts, which become 0, and a fraction is cut
    // off. With 3 values left in the frame, a count of 1000 becomes 3 and a count of 2.7 becomes
    // 2.
    count_ = n > 0 ? size_t(std::min(n, double(have))) : 0;
    if (count_ > kInline) more_.resize(count_);
    Value* out = data();
    for (size_t i = 0; i < count_; ++i) out[i] = m.pop();
  }
  // Picks the storage by count_, so count_ must be set, and more_ sized, before the first call.
  // Eight arguments fit inline_; nine go to more_.
  Value* data() { return count_ > kInline ? more_.data() : inline_; }
  size_t size() const { return count_; }
  std::vector<Value> to_vector() { return std::vector<Value>(data(), data() + count_); }

 private:
  static constexpr size_t kInline = 8;
  Value inline_[kInline];
  std::vector<Value> more_;
  size_t count_ = 0;
};

// Null for anything that is not a Function object; CallMethod uses it to test whether a member can
// be called.
Function* as_function(const Value& v) {
  return v.is_object() && v.o->cls() == Class::Function ? static_cast<Function*>(v.o) : nullptr;
}

// super(...) runs the constructor the class's prototype names; a method of
// the superclass is looked up above the prototype the running method came
// from.
Value call_super(Machine& m, Super* s, std::string_view method, Args& args) {
  // home is the prototype the running method was found on. If that is B.prototype and B extends A,
  // then Extends has stored A in its __constructor__, and home->proto() is A.prototype.
  Object* home = s->home;
  if (!home) return Value();
  Value self = Value::object(s->self);
  if (method.empty()) {
    Value ctor = m.get(home, "__constructor__");
    // The last argument names the prototype the function belongs to. Passing the one above home
    // lets a further super call start from there instead of finding this constructor again.
    return m.call(ctor, self, args.data(), int(args.size()), home->proto());
  }
  Object* holder = nullptr;
  // The search starts above home, so an override in the running class is not found again, while
  // the instance itself stays the receiver.
  Value fn = m.get(home->proto(), method, s->self, &holder);
  return m.call(fn, self, args.data(), int(args.size()), holder);
}

}  // namespace

void CallFunction(Machine& m, Frame& f, const Insn& in) {
  // The name is on top, then the count, then the arguments, so they have to be popped in this
  // order.
  Str* name = m.to_str(m.pop());
  Args args(m);
  Value fn = m.get_variable(f, name, f.code->var_caches[in.b]);
  // Set after the lookup, with nothing between it and the call, so the mark is meant for this call
  // and not for one the lookup might make.
  m.mark_next_call_safe();
  m.push(m.call(fn, Value(), args.data(), int(args.size())));
}

void CallMethod(Machine& m, Frame&, const Insn&) {
  Value name = m.pop();
  Value obj = m.pop();
  Args args(m);
  // An undefined name is treated like an empty one: it calls the object itself, or the superclass
  // constructor when the object is a Super.
  Str* method = name.is_undefined() ? m.empty_string() : m.to_str(name);
  // Tested before the empty name below, because super(...) also comes with an empty name but must
  // reach the constructor.
  if (obj.is_object() && obj.o->cls() == Class::Super) {
    m.push(call_super(m, static_cast<Super*>(obj.o), method->view(), args));
    return;
  }
  if (method->text().empty()) {
    m.push(m.call(obj, Value(), args.data(), int(args.size())));
    return;
  }
  Object* holder = nullptr;
  Value fn;
  // For an object the lookup also reports the holder, which the call needs for super to work
  // inside the method. A primitive goes through get_value and leaves holder null.
  if (Object* o = obj.as_object()) fn = m.get(o, method, o, &holder);
  else fn = m.get_value(obj, method);
  // Something that cannot be called gives undefined, still one pushed value, so the code that
  // follows finds the stack depth it expects.
  if (!as_function(fn)) {
    m.push(Value());
    return;
  }
  m.mark_next_call_safe();
  m.push(m.call(fn, obj, args.data(), int(args.size()), holder));
}

void NewObject(Machine& m, Frame& f, const Insn&) {
  Str* name = m.to_str(m.pop());
  Args args(m);
  Value ctor = m.get_variable(f, name);
  m.mark_next_call_safe();
  m.push(m.construct(ctor, args.data(), int(args.size())));
}

void NewMethod(Machine& m, Frame&, const Insn&) {
  Value name = m.pop();
  Value obj = m.pop();
  Args args(m);
  // Without a name the popped object is itself the constructor; otherwise the constructor is read
  // as a member of it.
  Value ctor = name.is_undefined() || (name.is_string() && name.s->text().empty())
                   ? obj
                   : get_member(m, obj, name);
  m.mark_next_call_safe();
  m.push(m.construct(ctor, args.data(), int(args.size())));
}

void InitArray(Machine& m, Frame&, const Insn&) {
  Args items(m);
  Array* a = m.new_array();
  // The first value popped becomes element 0, so the literal [10, 20] is pushed as 20, 10 and then
  // the count 2.
  a->items = items.to_vector();
  m.push(Value::object(a));
}

void InitObject(Machine& m, Frame&, const Insn&) {
  double n = m.to_number(m.pop());
  // Each property takes two stack values, so 5 values in the frame allow at most 2 pairs.
  size_t have = (m.stack.size() - m.frame->stack_base) / 2;
  size_t count = n > 0 ? size_t(std::min(n, double(have))) : 0;
  std::vector<std::pair<Value, Value>> pairs(count);
  for (size_t i = 0; i < count; ++i) {
    // The value lies above its name, so it is popped first.
    pairs[i].second = m.pop();
    pairs[i].first = m.pop();
  }
  Object* o = m.new_object();
  // The first pair in the source was pushed first, so popped last.
  for (size_t i = count; i-- > 0;) m.put(o, m.to_str(pairs[i].first), pairs[i].second);
  m.push(Value::object(o));
}

static void define_function(Machine& m, Frame& f, const Insn& in) {
  const FunctionDef& def = f.code->functions[in.a];
  Function* fn = m.new_script_function(f.code, in.a, f.scope, f.pool, f.target);
  // Continues after the body, which follows the definition in the code and must run only when the
  // function is called.
  f.pc = def.body_end;
  std::string_view name = f.code->literals[def.name]->view();
  // An unnamed function is an expression and is left on the stack. A named one pushes nothing and
  // is stored in the activation, else in the target clip, else in the global object.
  if (name.empty()) {
    m.push(Value::object(fn));
    return;
  }
  Object* locals = f.activation ? f.activation : f.target;
  m.put(locals ? locals : m.global, f.code->literals[def.name], Value::object(fn));
}

void DefineFunction(Machine& m, Frame& f, const Insn& in) { define_function(m, f, in); }
void DefineFunction2(Machine& m, Frame& f, const Insn& in) { define_function(m, f, in); }

void InstanceOf(Machine& m, Frame&, const Insn&) {
  Value ctor = m.pop();
  Value obj = m.pop();
  m.push(Value::boolean(m.instance_of(obj, ctor)));
}

void CastOp(Machine& m, Frame&, const Insn&) {
  // The operands lie the other way round than in InstanceOf: here the object is on top and the
  // constructor below it.
  Value obj = m.pop();
  Value ctor = m.pop();
  m.push(m.instance_of(obj, ctor) ? obj : Value::null());
}

void ImplementsOp(Machine& m, Frame&, const Insn&) {
  Value ctor = m.pop();
  // Popped before the checks, so an unusable constructor still leaves no interfaces behind on the
  // stack.
  Args ifaces(m);
  Object* c = ctor.as_object();
  if (!c) return;
  Object* proto = m.get(c, "prototype").as_object();
  if (!proto) return;
  // Running the action again replaces the list instead of adding to it.
  proto->interfaces.clear();
  for (size_t k = 0; k < ifaces.size(); ++k)
    if (Object* i = ifaces.data()[k].as_object()) proto->interfaces.push_back(i);
}

void Extends(Machine& m, Frame&, const Insn&) {
  Value superclass = m.pop();
  Value subclass = m.pop();
  Object* sub = subclass.as_object();
  Object* base = superclass.as_object();
  if (!sub || !base) return;
  // Only the new prototype is linked to the superclass's prototype; the subclass object itself
  // stays as it is apart from its prototype member. Methods put on the subclass's old prototype
  // are no longer reached through it, so this has to run before they are defined.
  Object* proto = m.new_object(m.get(base, "prototype").as_object());
  // call_super reads this to find the constructor for super(...); kDontEnum keeps it out of
  // enumeration.
  m.define(proto, "__constructor__", superclass, kDontEnum);
  m.put(sub, "prototype", Value::object(proto));
}

void Trace(Machine& m, Frame&, const Insn&) {
  Value v = m.pop();
  // The compilers always traced undefined by name, whatever the version.
  std::string line = v.is_undefined() ? std::string("undefined") : m.to_string(v);
  // A conversion stopped by a limit leaves nothing to print.
  if (!m.aborted()) m.trace_line(line);
}

void GetTime(Machine& m, Frame&, const Insn&) { m.push(Value::number(std::floor(m.now_ms()))); }

void RandomNumber(Machine& m, Frame&, const Insn&) {
  double max = m.to_number(m.pop());
  // Written as a negated comparison so that NaN gives 0 as well.
  if (!(max >= 1)) {
    m.push(Value::number(0));
    return;
  }
  // Dividing by 2^32 keeps r below 1, so the result stays below max: for max = 6 it runs from 0 to
  // 5.
  double r = double(m.random_u32()) / 4294967296.0;
  m.push(Value::number(std::floor(r * std::min(max, 4294967296.0))));
}

void CloneSprite(Machine& m, Frame& f, const Insn&) {
  double depth = m.to_number(m.pop());
  std::string name = m.to_string(m.pop());
  Value source = m.pop();
  // All three operands are popped by now, so leaving early keeps the stack balanced.
  if (!m.bridge() || std::isnan(depth)) return;
  Object* clip = source.is_object() ? source.o : m.resolve_target(f, m.to_string(source));
  // Clamped because converting a double outside the range of int is undefined behaviour; an
  // infinite depth becomes 2e9 or -2e9.
  if (clip) m.bridge()->duplicate(clip, name, int(std::max(-2.0e9, std::min(depth, 2.0e9))));
}

void RemoveSprite(Machine& m, Frame& f, const Insn&) {
  Value target = m.pop();
  if (!m.bridge()) return;
  Object* clip = target.is_object() ? target.o : m.resolve_target(f, m.to_string(target));
  if (clip) m.bridge()->remove(clip);
}

void StartDrag(Machine& m, Frame& f, const Insn&) {
  Value target = m.pop();
  bool lock = m.to_bool(m.pop());
  bool constrain = m.to_bool(m.pop());
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The four bounds are on the stack only when constrain is set, with y2 on top. They are popped
  // before the bridge is checked, so the stack ends up the same without a player.
  if (constrain) {
    y2 = m.to_number(m.pop());
    x2 = m.to_number(m.pop());
    y1 = m.to_number(m.pop());
    x1 = m.to_number(m.pop());
  }
  if (!m.bridge()) return;
  Object* clip = target.is_object() ? target.o : m.resolve_target(f, m.to_string(target));
  if (clip) m.bridge()->start_drag(clip, lock, constrain, x1, y1, x2, y2);
}

void EndDrag(Machine& m, Frame&, const Insn&) {
  if (m.bridge()) m.bridge()->stop_drag();
}

}  // namespace brelvin::avm1::ops
