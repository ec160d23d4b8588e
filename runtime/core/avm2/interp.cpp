// The instruction loop. Each script call is one C++ call of run(); its
// locals, operand stack and scope stack live in the machine's one value
// stack so the collector sees them. Errors travel as the machine's pending
// exception: every step that can throw is followed by a check that jumps to
// the handler search.
#include <cmath>

#include "machine.h"

namespace brelvin::avm2 {

namespace {

// Copies the actual arguments from index from up to argc into a new array. run() passes the
// parameter count for a rest array and 0 for the arguments object: with 2 parameters and 5
// arguments the rest array holds 3 items. When from is at or past argc the array is empty.
Value make_arguments(Machine& m, const Value* args, uint32_t argc, uint32_t from) {
  Array* a = m.new_array();
  for (uint32_t i = from; i < argc; ++i) a->items.push_back(args[i]);
  return Value::object(a);
}

// Both operands numbers: compare without the general path. 1 true, 0
// false, -1 unordered (NaN), as Machine::less_than answers.
inline bool both_numbers(const Value& a, const Value& b) { return a.is_number() && b.is_number(); }
// Two Ints compare as integers, other pairs as doubles, and x != x holds just for NaN. One answer
// serves four relations, because a <= b is asked as "b < a gives 0". The -1 for NaN matches
// neither 1 nor 0, so all four come out false.
inline int fast_less(const Value& a, const Value& b) {
  if (a.kind == Kind::Int && b.kind == Kind::Int) return a.i < b.i;
  double x = a.as_double(), y = b.as_double();
  if (x != x || y != y) return -1;
  return x < y;
}

// Sign-extends the low bits of v: the left shift, done unsigned, brings the chosen sign bit to the
// top and the signed right shift copies it back down. With 8 bits, 0xFF becomes -1 and 0x7F stays
// 127. The width must be 1 to 32, as a shift by 32 is undefined.
inline int32_t sxi(int32_t v, int bits) { return static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - bits)) >> (32 - bits); }

}  // namespace

// Returns true when the running script must stop. run() calls it on every 1024th backward jump and
// goes straight to its exception label on true.
bool Machine::check_budget() {
  // Once stopping has begun, frames that ask again are told to stop without a second error or
  // notice.
  if (terminating_) return true;
  if (!budget_->exhausted()) return false;
  // The stage's budget stops the movie's scripts for good: the console says
  // so once (a later entry runs nothing, so never reaches here again).
  if (budget_ != &own_budget_ && options_.on_warning) options_.on_warning(budget_->stop_notice());
  // The error is left pending for the callers' checks, and terminating_ makes run() skip its
  // handler search, so a catch block in the script cannot swallow the timeout and carry on.
  throw_error(ErrorCode::ScriptTimeout);
  terminating_ = true;
  return true;
}

// Executes one method body and returns its result. Failure shows in the pending exception and not
// in the returned value, so a caller has to test thrown_ before using the result. The outer scope
// chain and the callee may both be null.
Value Machine::run(Method* m, Scope* outer, Value self, const Value* args, uint32_t argc, Function* callee) {
  const MethodBody* body = m->body;
  const MethodInfo* info = m->info;
  // A body that failed verification must not reach the loop, which pops operands and scopes
  // without checking their depth.
  if (!body->verify_error.empty())
    return throw_error(ErrorCode::VerifyFailed, {body->verify_error});
  Unit& unit = *m->unit;
  const AbcFile& abc = *unit.abc;
  // max_scope counts from init_scope, so a body with init 3 and max 5 needs 2 scope slots in this
  // frame. The comparison keeps the unsigned subtraction from wrapping.
  uint32_t scope_room = body->max_scope > body->init_scope ? body->max_scope - body->init_scope : 0;
  size_t need = body->local_count + body->max_stack + scope_room + 1;
  // Both limits are tested before any machine state changes, so this return has nothing to undo.
  // The first bounds the depth of nested C++ calls, the second the room in the value stack.
  if (depth_ >= options_.max_call_depth || sp_ + need > stack_.size())
    return throw_error(ErrorCode::StackOverflow);

  // The frame is locals, then operands, then scopes, in one run of slots. with_ is indexed by the
  // same offsets as stack_, so with[i] belongs to scopes[i]. These are raw pointers, so neither
  // array may be reallocated while a frame is running.
  size_t base = sp_;
  Value* locals = &stack_[base];
  Value* stack = locals + body->local_count;
  Value* scopes = stack + body->max_stack;
  uint8_t* with = &with_[base + body->local_count + body->max_stack];
  // Only registers are read before they are written; the verifier keeps
  // operand and scope reads below what was pushed.
  for (size_t i = 0; i < body->local_count; ++i) locals[i] = Value();
  // The whole frame is claimed before the argument coercions and allocations below, because a
  // nested run() places its own frame at sp_.
  sp_ += need;
  if (sp_ > stack_high_) stack_high_ = sp_;
  ++depth_;
  frames_.push_back(m);
  // The scope chain and the callee are not in the value stack, so they are recorded here. A frame
  // adds exactly two entries, null or not, and both exits drop two.
  frame_roots_.push_back(outer);
  frame_roots_.push_back(callee);

  // Parameters: coerced to their declared types, defaults for missing
  // optional ones, the rest array or the arguments object.
  uint32_t params = static_cast<uint32_t>(info->param_types.size());
  // Default values belong to the last parameters: with 3 parameters and 1 default, 2 arguments are
  // required.
  uint32_t required = params - static_cast<uint32_t>(info->options.size());
  // A method that asks for the arguments object accepts too few arguments; the missing ones start
  // as undefined and are then coerced like the others. Surplus arguments raise no error here.
  if (argc < required && !(info->flags & kNeedArguments)) {
    // The frame is undone by hand, in step with the code at done. A goto from here would jump over
    // initialized variables further down, which C++ does not allow.
    --depth_;
    frames_.pop_back();
    frame_roots_.resize(frame_roots_.size() - 2);
    sp_ = base;
    return throw_error(ErrorCode::ArgumentCount, {std::to_string(required), std::to_string(argc)});
  }
  // Register 0 holds the receiver, so parameter i lives in register i + 1.
  locals[0] = self;
  // The second test stops at the last register when a body declares fewer registers than
  // parameters: with 3 registers and 4 parameters, just the first two are stored.
  for (uint32_t i = 0; i < params && i + 1 < body->local_count; ++i) {
    Value v;
    if (i < argc) v = args[i];
    else if (i >= required) v = default_value(unit, info->options[i - required].kind, info->options[i - required].value);
    // For a parameter typed Object undefined turns into null and other values pass unchanged; the
    // remaining types go through coerce.
    uint8_t t = m->param_codes[i];
    locals[i + 1] = t == kTypeObject ? (v.is_undefined() ? Value::null() : v) : coerce(v, t);
  }
  // The extra array goes in the register right after the parameters, if the body has one. A method
  // with both flags gets the rest array.
  if (params + 1 < body->local_count) {
    if (info->flags & kNeedRest) locals[params + 1] = make_arguments(*this, args, argc, params);
    else if (info->flags & kNeedArguments) {
      // This array starts at argument 0 and copies the values as the caller passed them, not the
      // coerced copies in the registers.
      Value a = make_arguments(*this, args, argc, 0);
      if (callee) a.o->dyn.set(intern("callee"), Value::object(callee));
      locals[params + 1] = a;
    }
  }

  // sp is the live top of the operand stack and is local to this call. The machine's sp_ stays at
  // the end of the frame and does not follow it.
  Value* sp = stack;
  uint32_t scope_depth = 0;
  safe_point();
  // The scope chain a function or class made here closes over: the method's
  // own chain with this frame's scope stack on top.
  auto captured_scope = [&]() {
    Scope* chain = outer;
    for (uint32_t i = 0; i < scope_depth; ++i) {
      Scope* s = alloc<Scope>();
      s->parent = chain;
      s->value = scopes[i];
      s->with = with[i];
      chain = s;
    }
    return chain;
  };
  uint32_t pc = 0;
  Value result;
  const Insn* code = body->code.data();
  // There is one cache entry per instruction, kept in the Method and so shared by its calls. The
  // size test matters for recursion too: reassigning would drop the entries that an outer frame of
  // the same method is reading through ic.
  if (m->cache.size() != body->code.size()) m->cache.assign(body->code.size(), Method::PropCache{});
  Method::PropCache* ic = m->cache.data();
  // Traits a cached binding may be used with: plain storage only (objects
  // with storage of their own answer names before their traits).
  auto cacheable = [&](Value obj, uint32_t mn) -> Traits* {
    // Null and undefined take the general path, which raises the error. A name with run-time parts
    // can differ at each execution, so a binding found once says nothing about the next time.
    if (obj.is_nullish() || abc.multinames[mn].runtime_parts() || abc.multinames[mn].is_attribute()) return nullptr;
    // This test relies on the order of OType: types from ByteArray onwards are kept out of the
    // cache. Where a new object type is placed in that enum decides whether its properties may be
    // cached.
    if (obj.is_object() && obj.o->otype >= OType::ByteArray) return nullptr;
    return traits_of(obj);
  };

// Popping moves the cursor and leaves the slot as it was. The call instructions depend on this:
// they lower sp past the arguments and still hand the callee a pointer to them.
#define POP() (*--sp)
#define PUSH(v) (*sp++ = (v))
#define TOP() (sp[-1])
// Has to follow each step that can throw, before its result is pushed or stored. Otherwise
// execution would go on with a pending exception that a later, unrelated check picks up at the
// wrong pc.
#define CHECK() do { if (thrown_) goto exception; } while (0)
// Calls the instruction loop makes keep their operands in this frame's part
// of the stack, so the callee may collect.
#define MAY_COLLECT() (next_call_may_collect_ = true)
// Names with run-time parts take them from the stack, above the object.
#define TAKE_NAME(mn, out)                                            \
  Name out;                                                           \
  {                                                                   \
    int parts = abc.multinames[mn].runtime_parts();                   \
    Value rn, rns;                                                    \
    if (parts == 2) { rn = POP(); rns = POP(); }                      \
    else if (parts == 1) {                                            \
      uint8_t k = abc.multinames[mn].kind;                            \
      if (k == kRTQName || k == kRTQNameA) rns = POP(); else rn = POP(); \
    }                                                                 \
    out = make_name(unit, mn, &rn, &rns);                             \
    CHECK();                                                          \
  }

  for (;;) {
    next_call_may_collect_ = false;  // permission never outlives its call
    const Insn& in = code[pc];
    switch (in.op) {
      case op_bkpt: case op_nop: case op_label: case op_debug: case op_debugline: case op_debugfile:
      case op_bkptline: case op_timestamp: case op_dxns:
        break;
      case op_dxnslate: --sp; break;
      case op_throw_:
        throw_value(POP());
        goto exception;
      // The value to set lies above the name parts, so it comes off first.
      case op_getsuper: case op_setsuper: {
        Value v;
        if (in.op == op_setsuper) v = POP();
        TAKE_NAME(in.a, nm);
        Value obj = POP();
        // The lookup starts at the base of the class that owns this method, not at the receiver's
        // class, so an override in a subclass is bypassed. Without an owner, a base or a matching
        // trait, it becomes an ordinary property access on the object.
        Class* base_class = m->owner ? m->owner->base : nullptr;
        const Binding* b = base_class ? base_class->itraits->find(nm) : nullptr;
        if (in.op == op_getsuper) {
          PUSH(b ? get_binding(obj, *b) : get_property(obj, nm));
        } else if (b && b->kind == BindKind::Accessor && b->setter) {
          invoke(b->setter, b->setter->scope, obj, &v, 1);
        } else {
          set_property(obj, nm, v);
        }
        CHECK();
        break;
      }
      case op_kill: locals[in.a] = Value(); break;
      // The negated branches are not the opposite comparison: with NaN the answer is -1, so ifnlt
      // jumps (not 1) although ifge does not (not 0). The right operand is on top and is popped
      // first.
      case op_ifnlt: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(a, b) : less_than(a, b); CHECK(); if (r != 1) goto branch; break; }
      case op_ifnle: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(b, a) : less_than(b, a); CHECK(); if (r != 0) goto branch; break; }
      case op_ifngt: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(b, a) : less_than(b, a); CHECK(); if (r != 1) goto branch; break; }
      case op_ifnge: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(a, b) : less_than(a, b); CHECK(); if (r != 0) goto branch; break; }
      case op_iflt: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(a, b) : less_than(a, b); CHECK(); if (r == 1) goto branch; break; }
      // a <= b is asked as b < a with the answer 0. For 3 and 3 the answer is 0 and the branch is
      // taken; for 4 and 3 it is 1 and it is not; with NaN it is -1 and it is not.
      case op_ifle: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(b, a) : less_than(b, a); CHECK(); if (r == 0) goto branch; break; }
      case op_ifgt: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(b, a) : less_than(b, a); CHECK(); if (r == 1) goto branch; break; }
      case op_ifge: { Value b = POP(), a = POP(); int r = both_numbers(a, b) ? fast_less(a, b) : less_than(a, b); CHECK(); if (r == 0) goto branch; break; }
      case op_jump: goto branch;
      case op_iftrue: if (to_boolean(POP())) goto branch; break;
      case op_iffalse: if (!to_boolean(POP())) goto branch; break;
      // Comparing as doubles makes the Int 1 equal to the Number 1.0, and makes NaN unequal to
      // itself, so on NaN ifeq falls through and ifne jumps.
      case op_ifeq: { Value b = POP(), a = POP(); bool r = both_numbers(a, b) ? a.as_double() == b.as_double() : equals(a, b); CHECK(); if (r) goto branch; break; }
      case op_ifne: { Value b = POP(), a = POP(); bool r = both_numbers(a, b) ? a.as_double() == b.as_double() : equals(a, b); CHECK(); if (!r) goto branch; break; }
      case op_ifstricteq: { Value b = POP(), a = POP(); if (strict_equals(a, b)) goto branch; break; }
      case op_ifstrictne: { Value b = POP(), a = POP(); if (!strict_equals(a, b)) goto branch; break; }
      case op_lookupswitch: {
        Value v = POP();
        int32_t i = to_int32(v);
        uint32_t cases = in.b;  // count + 1 entries follow the default
        // The default target sits at in.target and case i at in.target + 1 + i. With in.target 10
        // and 3 cases, index 2 reads entry 13, while index 3 or -1 reads the default at entry 10.
        int32_t to = (i >= 0 && static_cast<uint32_t>(i) < cases) ? body->switch_targets[in.target + 1 + i]
                                                                  : body->switch_targets[in.target];
        // Only jumps to this instruction or an earlier one are counted, since a loop has to
        // contain one. The mask lets every 1024th such jump test the budget, and the safe point
        // gives a loop that makes no calls a place to stop for the collector.
        if (static_cast<uint32_t>(to) <= pc) {
          if ((++budget_tick_ & 0x3FF) == 0 && check_budget()) goto exception;
          safe_point();
        }
        pc = static_cast<uint32_t>(to);
        continue;
      }
      case op_pushwith: case op_pushscope: {
        Value v = POP();
        // Null and undefined are refused here, so no entry on this frame's scope stack is nullish.
        if (v.is_nullish()) {
          throw_error(ErrorCode::NullReference);
          goto exception;
        }
        // The flag is written for both opcodes, because the slot may still hold the one left by an
        // earlier scope. find_property and captured_scope() read it beside the value.
        with[scope_depth] = in.op == op_pushwith;
        scopes[scope_depth++] = v;
        break;
      }
      // Clearing the slot drops the frame's reference to the popped object.
      case op_popscope: scopes[--scope_depth] = Value(); break;
      case op_nextname: { Value i = POP(), o = POP(); PUSH(name_at(o, static_cast<uint32_t>(to_int32(i)))); break; }
      case op_nextvalue: { Value i = POP(), o = POP(); PUSH(value_at(o, static_cast<uint32_t>(to_int32(i)))); break; }
      case op_hasnext: { Value i = POP(), o = POP(); PUSH(Value::integer(static_cast<int32_t>(next_index(o, static_cast<uint32_t>(to_int32(i)))))); break; }
      case op_hasnext2: {
        // Both registers are updated in place. Index 0 means the start as well as the end: when
        // nothing is left the object register becomes null, so running the instruction again
        // answers false without another lookup. A value that is not an object ends the loop at
        // once.
        Value& o = locals[in.a];
        Value& i = locals[in.b];
        uint32_t next = o.is_object() ? next_index(o, static_cast<uint32_t>(to_int32(i))) : 0;
        i = Value::integer(static_cast<int32_t>(next));
        if (!next) o = Value::null();
        PUSH(Value::boolean(next != 0));
        break;
      }
      case op_pushnull: PUSH(Value::null()); break;
      case op_pushundefined: PUSH(Value()); break;
      // The cast does not narrow to 8 or 16 bits, so a negative operand must already be
      // sign-extended in the decoded instruction: 0xFFFFFFFF gives -1, but 0xFF gives 255.
      case op_pushbyte: case op_pushshort: PUSH(Value::integer(static_cast<int32_t>(in.a))); break;
      case op_pushtrue: PUSH(Value::boolean(true)); break;
      case op_pushfalse: PUSH(Value::boolean(false)); break;
      case op_pushnan: PUSH(Value::number(NAN)); break;
      case op_pop: --sp; break;
      case op_dup: { Value v = TOP(); PUSH(v); break; }
      case op_swap: { Value t = sp[-1]; sp[-1] = sp[-2]; sp[-2] = t; break; }
      case op_pushstring: PUSH(Value::string(unit.strings[in.a])); break;
      case op_pushint: PUSH(Value::integer(abc.ints[in.a])); break;
      case op_pushuint: PUSH(Value::uinteger(abc.uints[in.a])); break;
      case op_pushdouble: PUSH(Value::number(abc.doubles[in.a])); break;
      case op_pushnamespace: {
        NamespaceObj* o = alloc<NamespaceObj>();
        o->otype = OType::Namespace;
        o->cls = builtin(Builtin::Namespace);
        o->traits = o->cls->itraits.get();
        o->proto = o->cls->prototype;
        o->ns = unit.namespaces[in.a];
        PUSH(Value::object(o));
        break;
      }
      case op_li8: case op_li16: case op_li32: case op_lf32: case op_lf64:
      case op_si8: case op_si16: case op_si32: case op_sf32: case op_sf64:
        throw_error(ErrorCode::InvalidRange);
        goto exception;
      case op_newfunction: {
        Scope* chain = captured_scope();
        PUSH(Value::object(new_function(&unit.methods[in.a], chain)));
        break;
      }
      case op_call: {
        // The stack holds the function, the receiver, then the arguments. The arguments now lie
        // above sp but still inside the frame, below sp_, so a nested frame cannot overwrite them.
        // The result is pushed after the call, when their slots are free for reuse.
        sp -= in.a;
        Value* a = sp;
        Value recv = POP(), fn = POP();
        MAY_COLLECT();
        Value r = call(fn, recv, a, in.a);
        CHECK();
        PUSH(r);
        break;
      }
      case op_construct: {
        sp -= in.a;
        Value* a = sp;
        Value c = POP();
        MAY_COLLECT();
        Value r = construct(c, a, in.a);
        CHECK();
        PUSH(r);
        break;
      }
      case op_callmethod: case op_callstatic: {
        sp -= in.b;
        Value* a = sp;
        Value recv = POP();
        Method* target = nullptr;
        if (in.op == op_callstatic) {
          target = &unit.methods[in.a];
        } else if (Traits* t = traits_of(recv)) {
          // Method slots have no direct index here, so the traits are scanned for the number. The
          // scan does not stop at a hit; if two bindings carried the same number the last would be
          // used.
          for (auto& [name, list] : t->names)
            for (auto& b : list)
              if (b.kind == BindKind::Method && b.slot == in.a) target = b.method;
        }
        if (!target || (!target->body && !target->native)) {
          throw_error(ErrorCode::IllegalEarlyBinding);
          goto exception;
        }
        MAY_COLLECT();
        Value r = invoke(target, target->scope, recv, a, in.b);
        CHECK();
        PUSH(r);
        break;
      }
      case op_callsuper: case op_callsupervoid: {
        sp -= in.b;
        Value* a = sp;
        // The name parts lie between the receiver and the arguments, so they can be popped only
        // after sp has been lowered past the arguments.
        TAKE_NAME(in.a, nm);
        Value recv = POP();
        Class* base_class = m->owner ? m->owner->base : nullptr;
        const Binding* b = base_class ? base_class->itraits->find(nm) : nullptr;
        Value r;
        // A method found in the base class is invoked directly on the current receiver. Another
        // kind of binding, such as a getter or a slot holding a function, is read first and its
        // value called.
        if (b && b->kind == BindKind::Method) {
          r = invoke(b->method, b->method->scope, recv, a, in.b);
        } else {
          Value f = b ? get_binding(recv, *b) : get_property(recv, nm);
          CHECK();
          r = call(f, recv, a, in.b);
        }
        CHECK();
        if (in.op == op_callsuper) PUSH(r);
        break;
      }
      case op_callproperty: case op_callproplex: case op_callpropvoid: {
        sp -= in.b;
        Value* a = sp;
        // sp[-1] is the receiver only when the name has no run-time parts. In the other case it is
        // a name part, but cacheable() then returns null and the general path below takes over.
        if (Traits* t = cacheable(sp[-1], in.a)) {
          Value recv = POP();
          Value r;
          // A hit needs the very same Traits object. There is one entry per instruction, so
          // receivers of two classes taking turns at one call site replace each other's entry.
          if (ic[pc].traits == t) {
            Method* target = ic[pc].binding->method;
            MAY_COLLECT();
            r = invoke(target, target->scope, recv, a, in.b);
          } else {
            Name nm = make_name(unit, in.a, nullptr, nullptr);
            // Only Method bindings are stored, which is why the hit path can use binding->method
            // without testing the kind. Functions held in slots or returned by getters go through
            // call_property each time.
            if (const Binding* b = t->find(nm); b && b->kind == BindKind::Method) ic[pc] = {t, b};
            MAY_COLLECT();
            r = call_property(recv, nm, a, in.b);
          }
          CHECK();
          if (in.op != op_callpropvoid) PUSH(r);
          break;
        }
        TAKE_NAME(in.a, nm);
        Value recv = POP();
        MAY_COLLECT();
        Value r = call_property(recv, nm, a, in.b);
        CHECK();
        if (in.op != op_callpropvoid) PUSH(r);
        break;
      }
      case op_returnvoid:
        result = Value();
        goto done;
      case op_returnvalue:
        result = POP();
        // Object and untyped returns skip the coercion, so undefined returned under either type
        // stays undefined.
        if (m->return_code != kTypeObject && m->return_code != kTypeAny) result = coerce(result, m->return_code);
        goto done;
      case op_constructsuper: {
        sp -= in.a;
        Value* a = sp;
        Value recv = POP();
        // The base comes from the class that owns this constructor, not from the receiver. If C
        // extends B and B extends A, the super call in B must reach A although the receiver is a
        // C; going by the receiver would enter B again.
        Class* base_class = m->owner ? m->owner->base : nullptr;
        if (base_class) {
          MAY_COLLECT();
          if (base_class->iinit) invoke(base_class->iinit, base_class->iinit->scope, recv, a, in.a);
          else if (base_class->native_init) {
            // Builtin bases: the nearest native constructor does the work.
            Class* c = base_class;
            while (c && !c->native_init) c = c->base;
            if (c) c->native_init(*this, recv, a, in.a);
          }
          CHECK();
        }
        break;
      }
      case op_constructprop: {
        sp -= in.b;
        Value* a = sp;
        TAKE_NAME(in.a, nm);
        Value obj = POP();
        MAY_COLLECT();
        Value r = construct_property(obj, nm, a, in.b);
        CHECK();
        PUSH(r);
        break;
      }
      // With one bit the lowest bit is the sign: odd values become -1 and even values 0.
      case op_sxi1: TOP() = Value::integer(sxi(to_int32(TOP()), 1)); break;
      case op_sxi8: TOP() = Value::integer(sxi(to_int32(TOP()), 8)); break;
      case op_sxi16: TOP() = Value::integer(sxi(to_int32(TOP()), 16)); break;
      case op_applytype: {
        sp -= in.a;
        Value* a = sp;
        Value g = POP();
        // Exactly one type argument is accepted. An argument that is not a class is handed to
        // apply_type as null.
        if (!g.is_object() || g.o->otype != OType::Class || in.a != 1) {
          throw_error(ErrorCode::NotParameterized);
          goto exception;
        }
        Class* param = a[0].is_object() && a[0].o->otype == OType::Class ? static_cast<Class*>(a[0].o) : nullptr;
        PUSH(Value::object(apply_type(static_cast<Class*>(g.o), param)));
        break;
      }
      case op_newobject: {
        Object* o = new_object();
        // The pairs lie as key, value, key, value in push order and are set in that order, so the
        // later of two equal keys is set last. Keys are interned before they enter the dynamic
        // table.
        sp -= 2 * in.a;
        for (uint32_t i = 0; i < in.a; ++i) {
          Str* k = to_string(sp[2 * i]);
          o->dyn.set(k->interned ? k : intern(k->text()), sp[2 * i + 1]);
        }
        PUSH(Value::object(o));
        break;
      }
      case op_newarray: {
        Array* a = new_array();
        sp -= in.a;
        a->items.assign(sp, sp + in.a);
        PUSH(Value::object(a));
        break;
      }
      case op_newactivation: {
        // The traits are built on the first activation of this body and kept in the unit. Later
        // calls get a fresh object with the same Traits pointer, which is also what lets the
        // property caches match from one call to the next.
        auto& t = unit.activation_traits[body];
        if (!t) {
          t = std::make_unique<Traits>();
          build_traits(unit, body->traits, *t, nullptr, false);
        }
        Object* o = new_object();
        o->traits = t.get();
        o->slots.resize(t->slots.size());
        for (size_t i = 0; i < t->slots.size(); ++i) o->slots[i] = t->slots[i].init;
        PUSH(Value::object(o));
        break;
      }
      case op_newclass: {
        Value b = POP();
        // A base that is not a class, null included, is passed on as a null base class.
        Class* base_class = b.is_object() && b.o->otype == OType::Class ? static_cast<Class*>(b.o) : nullptr;
        Scope* chain = captured_scope();
        Class* c = new_class(unit, in.a, base_class, chain);
        CHECK();
        PUSH(Value::object(c));
        break;
      }
      case op_getdescendants: {
        TAKE_NAME(in.a, nm);
        Value obj = POP();
        Value f = get_public(obj, "descendants");
        CHECK();
        // The method receives the name's local part as a string, or the raw key when the name has
        // no local part.
        Value key = nm.local ? Value::string(nm.local) : nm.key;
        Value r = call(f, obj, &key, 1);
        CHECK();
        PUSH(r);
        break;
      }
      case op_newcatch: {
        const ExceptionInfo* e = &body->exceptions[in.a];
        // One Traits per exception entry, built on first use. It has a single slot for the catch
        // variable, or none if the entry names no variable. The binding's slot 0 is what setslot
        // addresses as 1.
        auto& t = unit.catch_traits[e];
        if (!t) {
          t = std::make_unique<Traits>();
          if (e->var_name) {
            const Unit::RtName& rn = unit.names[e->var_name];
            Binding& bd = t->add(rn.local, rn.ns.empty() ? public_ns_ : rn.ns[0]);
            bd.kind = BindKind::Slot;
            bd.slot = 0;
            t->slots.push_back(SlotInfo{});
          }
        }
        Object* o = new_object();
        o->traits = t.get();
        o->slots.resize(t->slots.size());
        PUSH(Value::object(o));
        break;
      }
      case op_findpropstrict: case op_findproperty: {
        // A name that is a trait of the innermost scope object (`this` in
        // most methods) is found there whatever lies below: cache that.
        Traits* top = scope_depth ? cacheable(scopes[scope_depth - 1], in.a) : nullptr;
        // The entry is tied to the traits and not to one object: another innermost object with the
        // same traits has the name as well, so it is the answer too.
        if (top && ic[pc].traits == top) {
          PUSH(scopes[scope_depth - 1]);
          break;
        }
        TAKE_NAME(in.a, nm);
        Value r = find_property(outer, scopes, with, scope_depth, nm, in.op == op_findpropstrict);
        CHECK();
        // Cache only if the search really ended at the innermost scope object and the name is one
        // of its traits. A dynamic property may be absent from the next object with the same
        // traits, and a hit further out says nothing about the innermost one.
        if (top && r.is_object() && scopes[scope_depth - 1].is_object() && r.o == scopes[scope_depth - 1].o)
          if (const Binding* b = top->find(nm)) ic[pc] = {top, b};
        PUSH(r);
        break;
      }
      case op_finddef: {
        Name nm = make_name(unit, in.a, nullptr, nullptr);
        Value r = find_global(nm);
        // An unknown definition is not an error at this point; the builtin global object stands in
        // for it.
        if (r.is_undefined()) r = Value::object(builtin_global_);
        PUSH(r);
        break;
      }
      case op_getlex: {
        Name nm = make_name(unit, in.a, nullptr, nullptr);
        Value obj = find_property(outer, scopes, with, scope_depth, nm, true);
        // The search and the read can each fail, and obj means nothing after a failed search, so
        // both are checked separately.
        CHECK();
        Value r = get_property(obj, nm);
        CHECK();
        PUSH(r);
        break;
      }
      case op_setproperty: case op_initproperty: {
        // With no run-time name parts the object lies right under the value, at sp[-2]. The kind
        // is tested because the direct store suits plain slots alone.
        if (Traits* t = cacheable(sp[-2], in.a); t && ic[pc].traits == t && ic[pc].binding->kind == BindKind::Slot) {
          Value v = POP();
          Value obj = POP();
          const Binding& b = *ic[pc].binding;
          uint8_t type = t->slots[b.slot].type;
          // The direct store must apply the slot's declared type itself, since it bypasses
          // set_property.
          obj.o->slots[b.slot] = type == kTypeObject ? (v.is_undefined() ? Value::null() : v) : coerce(v, type);
          CHECK();
          break;
        } else if (t && abc.multinames[in.a].runtime_parts() == 0) {
          Value v = POP();
          Value obj = POP();
          Name nm = make_name(unit, in.a, nullptr, nullptr);
          set_property(obj, nm, v, in.op == op_initproperty);
          CHECK();
          // Const bindings are left out of the cache, so a write to one keeps going through
          // set_property, which is told whether this is an initproperty.
          if (const Binding* b = t->find(nm); b && b->kind == BindKind::Slot) ic[pc] = {t, b};
          break;
        }
        Value v = POP();
        TAKE_NAME(in.a, nm);
        Value obj = POP();
        set_property(obj, nm, v, in.op == op_initproperty);
        CHECK();
        break;
      }
      case op_getproperty: {
        if (Traits* t = cacheable(TOP(), in.a)) {
          Value obj = TOP();
          if (ic[pc].traits == t) {
            const Binding& b = *ic[pc].binding;
            // Slots and constants are read straight from the object. An accessor may run script,
            // so its result is checked, and the object stays in its operand slot until the read
            // has succeeded.
            if (b.kind == BindKind::Slot || b.kind == BindKind::Const) {
              TOP() = obj.o->slots[b.slot];
            } else {
              Value r = get_binding(obj, b);
              CHECK();
              TOP() = r;
            }
            break;
          }
          Name nm = make_name(unit, in.a, nullptr, nullptr);
          Value r = get_property(obj, nm);
          CHECK();
          // Unlike the call and set caches this one takes a binding of any kind, hence the kind
          // test on a hit. Dynamic properties have no binding and stay on the general path.
          if (const Binding* b = t->find(nm)) ic[pc] = {t, b};
          TOP() = r;
          break;
        }
        TAKE_NAME(in.a, nm);
        Value obj = TOP();
        Value r = get_property(obj, nm);
        CHECK();
        TOP() = r;
        break;
      }
      case op_deleteproperty: {
        TAKE_NAME(in.a, nm);
        Value obj = POP();
        bool r = delete_property(obj, nm);
        CHECK();
        PUSH(Value::boolean(r));
        break;
      }
      case op_getlocal: PUSH(locals[in.a]); break;
      case op_setlocal: locals[in.a] = POP(); break;
      case op_getlocal0: PUSH(locals[0]); break;
      // The short forms carry no operand, so the register number is tested here; a body with too
      // few registers reads register 0 instead.
      case op_getlocal1: PUSH(locals[1 < body->local_count ? 1 : 0]); break;
      case op_getlocal2: PUSH(locals[2 < body->local_count ? 2 : 0]); break;
      case op_getlocal3: PUSH(locals[3 < body->local_count ? 3 : 0]); break;
      case op_setlocal0: locals[0] = POP(); break;
      case op_setlocal1: case op_setlocal2: case op_setlocal3: {
        // Relies on the setlocal opcodes being numbered in sequence: setlocal2 minus setlocal0 is
        // 2. The value is popped even when the register does not exist, to keep the stack
        // balanced.
        uint32_t r = in.op - op_setlocal0;
        Value v = POP();
        if (r < body->local_count) locals[r] = v;
        break;
      }
      case op_getglobalscope: {
        Value g;
        // The global object is the outermost scope: the end of the captured chain or, without one,
        // the first scope this frame pushed. If there is neither, undefined is pushed.
        if (outer) {
          Scope* s = outer;
          while (s->parent) s = s->parent;
          g = s->value;
        } else if (scope_depth) {
          g = scopes[0];
        }
        PUSH(g);
        break;
      }
      case op_getscopeobject: PUSH(scopes[in.a]); break;
      case op_getouterscope: {
        std::vector<Scope*> chain;
        for (Scope* s = outer; s; s = s->parent) chain.push_back(s);
        if (in.a >= chain.size()) {
          throw_error(ErrorCode::ScopeObjectOutOfBounds);
          goto exception;
        }
        // The operand counts from the outermost scope, while the list was gathered from the
        // innermost. In a chain of 3, operand 0 reads chain[2] and operand 2 reads chain[0].
        PUSH(chain[chain.size() - 1 - in.a]->value);
        break;
      }
      case op_getslot: case op_setslot: {
        Value v;
        if (in.op == op_setslot) v = POP();
        Value obj = POP();
        // Slot numbers start at 1 in the bytecode and at 0 in the vector, so 0 is refused along
        // with numbers past the end.
        if (!obj.is_object() || in.a == 0 || in.a > obj.o->slots.size()) {
          if (obj.is_nullish())
            throw_error(ErrorCode::NullReference);
          else
            throw_error(ErrorCode::SlotOutOfRange, {std::to_string(in.a)});
          goto exception;
        }
        if (in.op == op_getslot) {
          PUSH(obj.o->slots[in.a - 1]);
        } else {
          // The declared type comes from the object's traits; a slot they do not describe counts
          // as untyped.
          uint8_t t = obj.o->traits && in.a <= obj.o->traits->slots.size() ? obj.o->traits->slots[in.a - 1].type : static_cast<uint8_t>(kTypeAny);
          obj.o->slots[in.a - 1] = t == kTypeObject ? (v.is_undefined() ? Value::null() : v) : coerce(v, t);
        }
        break;
      }
      case op_getglobalslot: case op_setglobalslot: {
        Value g;
        // The walk overwrites g at each step, so it ends holding the outermost value.
        for (Scope* s = outer; s; s = s->parent) g = s->value;
        if (!outer && scope_depth) g = scopes[0];
        if (!g.is_object() || in.a == 0 || in.a > g.o->slots.size()) {
          throw_error(ErrorCode::SlotOutOfRange, {std::to_string(in.a)});
          goto exception;
        }
        if (in.op == op_getglobalslot) PUSH(g.o->slots[in.a - 1]);
        else g.o->slots[in.a - 1] = POP();
        break;
      }
      case op_convert_s: { Str* s = to_string(TOP()); CHECK(); TOP() = Value::string(s); break; }
      case op_coerce_s: {
        // Null stays null and undefined becomes null, whereas convert_s sends both through
        // to_string.
        if (!TOP().is_nullish() && !TOP().is_string()) { Str* s = to_string(TOP()); CHECK(); TOP() = Value::string(s); }
        else if (TOP().is_undefined()) TOP() = Value::null();
        break;
      }
      case op_esc_xelem: case op_esc_xattr: {
        Str* s = to_string(TOP());
        CHECK();
        std::u16string out;
        // Element text escapes the greater-than sign and leaves double quotes, attribute text the
        // reverse. Going through the source once keeps the ampersand of an entity just written
        // from being escaped again.
        for (char16_t c : s->text()) {
          if (c == '<') out += u"&lt;";
          else if (c == '>' && in.op == op_esc_xelem) out += u"&gt;";
          else if (c == '&') out += u"&amp;";
          else if (c == '"' && in.op == op_esc_xattr) out += u"&quot;";
          else out.push_back(c);
        }
        TOP() = Value::string(str(std::move(out)));
        break;
      }
      case op_convert_i: case op_coerce_i: {
        if (TOP().kind == Kind::Int) break;
        int32_t v = to_int32(TOP());
        CHECK();
        TOP() = Value::integer(v);
        break;
      }
      case op_convert_u: case op_coerce_u: { uint32_t v = to_uint32(TOP()); CHECK(); TOP() = Value::uinteger(v); break; }
      case op_convert_d: case op_coerce_d: {
        if (!TOP().is_number()) { double v = to_number(TOP()); CHECK(); TOP() = Value::number(v); }
        break;
      }
      case op_convert_b: case op_coerce_b: TOP() = Value::boolean(to_boolean(TOP())); break;
      case op_convert_o:
        if (TOP().is_nullish()) {
          throw_error(ErrorCode::NullReference);
          goto exception;
        }
        break;
      case op_checkfilter:
        if (!TOP().is_object() || (TOP().o->otype != OType::Xml && TOP().o->otype != OType::XmlList)) {
          throw_error(ErrorCode::FilterUnsupported, {utf16_to_utf8(qualified_class_name(TOP())->text())});
          goto exception;
        }
        break;
      case op_coerce: {
        Class* c = resolve_class(unit, in.a);
        CHECK();
        TOP() = coerce_to_class(TOP(), c);
        CHECK();
        break;
      }
      case op_coerce_a: break;
      case op_coerce_o: if (TOP().is_undefined()) TOP() = Value::null(); break;
      case op_astype: {
        Class* c = resolve_class(unit, in.a);
        CHECK();
        // resolve_class can return null with no error pending. The value then passes unchanged,
        // and istype below answers true for the same case.
        TOP() = c ? as_type(TOP(), c) : TOP();
        break;
      }
      case op_astypelate: {
        Value t = POP();
        if (!t.is_object() || t.o->otype != OType::Class) {
          throw_error(ErrorCode::OperatorNotClass);
          goto exception;
        }
        TOP() = as_type(TOP(), static_cast<Class*>(t.o));
        break;
      }
      case op_istype: {
        Class* c = resolve_class(unit, in.a);
        CHECK();
        TOP() = Value::boolean(c ? is_type(TOP(), c) : true);
        break;
      }
      case op_istypelate: {
        Value t = POP();
        if (!t.is_object() || t.o->otype != OType::Class) {
          throw_error(ErrorCode::OperatorNotClass);
          goto exception;
        }
        TOP() = Value::boolean(is_type(TOP(), static_cast<Class*>(t.o)));
        break;
      }
      case op_instanceof: {
        Value t = POP(), v = POP();
        if (!t.is_object()) {
          throw_error(ErrorCode::InstanceofNotClass);
          goto exception;
        }
        // A class supplies its prototype directly. Another object, such as a function, is asked
        // for its "prototype" property, which can throw.
        Value proto = t.o->otype == OType::Class ? Value::object(static_cast<Class*>(t.o)->prototype)
                                                 : get_property(t, public_name(n.prototype));
        CHECK();
        bool r = false;
        // The walk starts at the value's prototype, so a value is not compared with itself.
        // Primitives start at the prototype of their class, and the answer is false if the right
        // side yields no prototype object.
        Object* p = v.is_object() ? v.o->proto : (class_of(v) ? class_of(v)->prototype : nullptr);
        for (; p && proto.is_object(); p = p->proto)
          if (p == proto.o) { r = true; break; }
        PUSH(Value::boolean(r));
        break;
      }
      case op_in: {
        Value o = POP(), k = POP();
        // Primitives answer from their class ("length" in "foo"); only
        // null and undefined have nothing to ask.
        if (o.is_nullish()) {
          throw_error(o.is_null() ? ErrorCode::NullReference : ErrorCode::UndefinedTerm);
          goto exception;
        }
        Name nm;
        // Whole numbers from 0 to 4294967294 become index names: 3.0 is index 3. Others, such as
        // 3.5, -1 or 4294967295, are looked up by their text, unless a case below applies.
        if (k.is_number() && k.as_double() >= 0 && k.as_double() == std::floor(k.as_double()) && k.as_double() < 4294967295.0) {
          nm.is_index = true;
          nm.index = static_cast<uint32_t>(k.as_double());
          nm.key = k;
          nm.ns = &public_ns_;
          nm.ns_count = 1;
        } else if (k.is_object() && o.is_object() && o.o->otype == OType::Dictionary) {
          // A Dictionary is asked with the object itself as the key; turning it into text would
          // make different objects with the same text collide.
          nm.key = k;
          nm.ns = &public_ns_;
          nm.ns_count = 1;
        } else {
          Str* s = to_string(k);
          CHECK();
          nm = public_name(intern(s->text()));
        }
        PUSH(Value::boolean(has_property(o, nm)));
        break;
      }
      case op_typeof_: TOP() = Value::string(type_of(TOP())); break;
      case op_not_: TOP() = Value::boolean(!to_boolean(TOP())); break;
      case op_bitnot: { int32_t v = to_int32(TOP()); CHECK(); TOP() = Value::integer(~v); break; }
      case op_negate: {
        Value v = TOP();
        // Zero and INT32_MIN are left to the double path: negating 0 gives -0, which an integer
        // cannot hold, and 2147483648 does not fit in 32 bits.
        if (v.kind == Kind::Int && v.i != 0 && v.i != INT32_MIN) TOP() = Value::integer(-v.i);
        else { double d = to_number(v); CHECK(); TOP() = Value::number(-d); }
        break;
      }
      case op_increment: case op_decrement: {
        Value v = TOP();
        double d = v.kind == Kind::Int ? v.i : to_number(v);
        CHECK();
        // The sum is made as a double, so 2147483647 goes up to 2147483648 instead of wrapping as
        // increment_i does.
        TOP() = Value::number(d + (in.op == op_increment ? 1 : -1));
        break;
      }
      case op_inclocal: case op_declocal: {
        Value& v = locals[in.a];
        double d = to_number(v);
        CHECK();
        v = Value::number(d + (in.op == op_inclocal ? 1 : -1));
        break;
      }
      case op_increment_i: case op_decrement_i: {
        int32_t v = to_int32(TOP());
        CHECK();
        // Adding ~0u subtracts 1 modulo 2^32. The unsigned sum makes 2147483647 wrap to
        // -2147483648, where signed overflow would be undefined.
        TOP() = Value::integer(static_cast<int32_t>(static_cast<uint32_t>(v) + (in.op == op_increment_i ? 1u : ~0u)));
        break;
      }
      case op_inclocal_i: case op_declocal_i: {
        int32_t v = to_int32(locals[in.a]);
        CHECK();
        locals[in.a] = Value::integer(static_cast<int32_t>(static_cast<uint32_t>(v) + (in.op == op_inclocal_i ? 1u : ~0u)));
        break;
      }
      case op_negate_i: { int32_t v = to_int32(TOP()); CHECK(); TOP() = Value::integer(static_cast<int32_t>(0u - static_cast<uint32_t>(v))); break; }
      case op_add: {
        Value b = POP();
        Value& a = TOP();
        if (a.kind == Kind::Int && b.kind == Kind::Int) {
          // The 64-bit sum cannot overflow, so the range test is exact: 2147483647 + 1 becomes the
          // Number 2147483648.
          int64_t r = static_cast<int64_t>(a.i) + b.i;
          a = r >= INT32_MIN && r <= INT32_MAX ? Value::integer(static_cast<int32_t>(r)) : Value::number(static_cast<double>(r));
          break;
        }
        if (both_numbers(a, b)) {
          a = Value::number(a.as_double() + b.as_double());
          break;
        }
        Value r = add(a, b);
        CHECK();
        TOP() = r;
        break;
      }
      case op_subtract: case op_multiply: case op_divide: case op_modulo: {
        Value bv = POP(), av = TOP();
        if (in.op == op_modulo && av.kind == Kind::Int && bv.kind == Kind::Int && bv.i > 0 && av.i >= 0) {
          TOP() = Value::integer(av.i % bv.i);  // non-negative: no -0 and no overflow
          break;
        }
        if (av.kind == Kind::Int && bv.kind == Kind::Int && in.op != op_divide && in.op != op_modulo) {
          int64_t r = in.op == op_subtract ? static_cast<int64_t>(av.i) - bv.i : static_cast<int64_t>(av.i) * bv.i;
          // A zero product with a negative operand has to be -0, as in -3 * 0, so it goes on to
          // the double path along with results outside the int range. Division skips this block
          // because 7 / 2 must give 3.5.
          if (r >= INT32_MIN && r <= INT32_MAX && !(r == 0 && in.op == op_multiply && (av.i < 0 || bv.i < 0))) {
            TOP() = Value::integer(static_cast<int32_t>(r));
            break;
          }
        }
        // The left operand is converted and checked before the right one. Conversions can run
        // script, so the order is visible, and a failure on the left must keep the right from
        // being converted.
        double a = av.is_number() ? av.as_double() : to_number(av);
        CHECK();
        double b = bv.is_number() ? bv.as_double() : to_number(bv);
        CHECK();
        double r = in.op == op_subtract ? a - b : in.op == op_multiply ? a * b : in.op == op_divide ? a / b : std::fmod(a, b);
        TOP() = Value::number(r);
        break;
      }
      case op_lshift: case op_rshift: case op_urshift: case op_bitand: case op_bitor: case op_bitxor:
      case op_add_i: case op_subtract_i: case op_multiply_i: {
        Value bv = POP();
        int32_t a = to_int32(TOP());
        CHECK();
        int32_t b = to_int32(bv);
        CHECK();
        // Unsigned copies make the shifts and the _i arithmetic wrap modulo 2^32. Shift counts use
        // their low five bits, so 1 shifted left by 33 gives 2, and urshift of -1 by 0 gives
        // 4294967295.
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        switch (in.op) {
          case op_lshift: TOP() = Value::integer(static_cast<int32_t>(ua << (ub & 31))); break;
          case op_rshift: TOP() = Value::integer(a >> (ub & 31)); break;
          case op_urshift: TOP() = Value::uinteger(ua >> (ub & 31)); break;
          case op_bitand: TOP() = Value::integer(a & b); break;
          case op_bitor: TOP() = Value::integer(a | b); break;
          case op_bitxor: TOP() = Value::integer(a ^ b); break;
          case op_add_i: TOP() = Value::integer(static_cast<int32_t>(ua + ub)); break;
          case op_subtract_i: TOP() = Value::integer(static_cast<int32_t>(ua - ub)); break;
          default: TOP() = Value::integer(static_cast<int32_t>(ua * ub)); break;
        }
        break;
      }
      case op_equals: { Value b = POP(); bool r = equals(TOP(), b); CHECK(); TOP() = Value::boolean(r); break; }
      case op_strictequals: { Value b = POP(); TOP() = Value::boolean(strict_equals(TOP(), b)); break; }
      case op_lessthan: { Value b = POP(); int r = both_numbers(TOP(), b) ? fast_less(TOP(), b) : less_than(TOP(), b); CHECK(); TOP() = Value::boolean(r == 1); break; }
      // Same scheme as the branches: the operands are swapped and 0 is accepted, so NaN (-1)
      // yields false here and in the other three comparisons.
      case op_lessequals: { Value b = POP(); int r = both_numbers(TOP(), b) ? fast_less(b, TOP()) : less_than(b, TOP()); CHECK(); TOP() = Value::boolean(r == 0); break; }
      case op_greaterthan: { Value b = POP(); int r = both_numbers(TOP(), b) ? fast_less(b, TOP()) : less_than(b, TOP()); CHECK(); TOP() = Value::boolean(r == 1); break; }
      case op_greaterequals: { Value b = POP(); int r = both_numbers(TOP(), b) ? fast_less(TOP(), b) : less_than(TOP(), b); CHECK(); TOP() = Value::boolean(r == 0); break; }
      default:
        throw_error(ErrorCode::IllegalOpcode, {op_info(in.op).name});
        goto exception;
    }
    // pc advances only after an instruction has succeeded, so at the exception label it still
    // names the one that failed, which the handler ranges are matched against.
    ++pc;
    continue;

  branch:
    // Shared by the jump and the conditional branches. It uses the same counter as lookupswitch,
    // and the counter belongs to the machine, so backward jumps in nested calls add up.
    if (static_cast<uint32_t>(in.target) <= pc) {
      if ((++budget_tick_ & 0x3FF) == 0 && check_budget()) goto exception;
      safe_point();
    }
    pc = static_cast<uint32_t>(in.target);
    continue;

  exception:
    if (!terminating_) {
      const ExceptionInfo* handler = nullptr;
      // The first entry that matches wins, so where ranges overlap their order in the table
      // decides. Ranges exclude their end: from 4 to 9 covers pc 4 to 8.
      for (const ExceptionInfo& e : body->exceptions) {
        if (pc < e.from || pc >= e.to) continue;
        // Type 0 catches everything. An entry whose class does not resolve is passed over.
        if (e.type) {
          Class* c = resolve_class(unit, e.type);
          if (!c || !is_type(exception_, c)) continue;
        }
        handler = &e;
        break;
      }
      if (handler) {
        // The exception is taken out of the machine before the handler runs; left pending, the
        // next check would jump straight back here.
        Value ex = take_exception();
        // A handler starts with the exception as its one operand and with an empty scope stack,
        // whatever the failing instruction had popped or pushed. Registers keep their values.
        sp = stack;
        for (uint32_t i = 0; i < scope_depth; ++i) scopes[i] = Value();
        scope_depth = 0;
        PUSH(ex);
        pc = handler->target;
        continue;
      }
    }
    // With no handler, or while terminating, the exception stays pending and the check in the
    // caller's loop continues the search one frame further out.
    result = Value();
    goto done;
  }

done:
  // Undoes the entry steps for normal returns and uncaught errors alike. The result is held in a
  // C++ local, so giving up the frame's slots does not affect it.
  --depth_;
  frames_.pop_back();
  frame_roots_.resize(frame_roots_.size() - 2);
  sp_ = base;
  return result;
#undef POP
#undef PUSH
#undef TOP
#undef CHECK
#undef MAY_COLLECT
#undef TAKE_NAME
}

}  // namespace brelvin::avm2
