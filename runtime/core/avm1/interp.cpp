// The execution loop, calls into script functions, and the scope rules of
// variables and target paths.
#include <algorithm>
#include <cmath>

#include "avm1/machine.h"
#include "avm1/ops_fast.h"

namespace brelvin::avm1 {


double Machine::now_ms() const {
  if (clock_) return clock_();
  auto d = std::chrono::steady_clock::now() - started_;
  return std::chrono::duration<double, std::milli>(d).count();
}

void Machine::run_actions(ByteSpan bytes, Object* target, Object* self) {
  std::string error;
  // Decoding counts against the budget as well: a movie may queue the same
  // block thousands of times in a frame.
  budget_->enter();
  Code* code = decode_actions(heap_, bytes, version(), &error);
  budget_->leave();
  if (!code) {
    report("action block skipped: " + error);
    return;
  }
  run_code(code, target, self);
}

// Everything the player starts from outside (a block, an event handler, an
// interval, a call from the page) counts against the frame's budget (or its
// own, for a machine without one), and whatever stopped or escaped it ends
// with it.
bool Machine::begin_outermost() {
  aborted_ = false;
  throwing_ = false;
  if (budget_ == &own_budget_) {
    own_budget_.set_ms(options_.script_time_budget_ms);
    own_budget_.reset();
  }
  budget_->enter();
  budget_counter_ = kBudgetStride;
  if (budget_->stopped()) {
    aborted_ = true;
    return false;
  }
  // The clock is read at every entry too: thousands of short blocks in one
  // frame (queued frame actions, events) never reach a stride on their own.
  return !out_of_time();
}

bool Machine::out_of_time() {
  if (aborted_) return true;
  if (!budget_->exhausted()) return false;
  std::string line = budget_ == &own_budget_
                         ? "A script has been running for more than " +
                               number_to_string(options_.script_time_budget_ms / 1000) +
                               " seconds; it was stopped and the movie goes on."
                         : budget_->stop_notice();
  // A machine on its own says so in the trace too (its tests read it); a
  // movie's stop goes to the console once.
  if (budget_ == &own_budget_) trace_line(line);
  abort(line);
  return true;
}

void Machine::end_outermost() {
  budget_->leave();
  if (throwing_) {
    Value v = take_thrown();
    report("uncaught exception: " + to_string(v));
  }
  aborted_ = false;
}

void Machine::run_code(Code* code, Object* target, Object* self) {
  bool outermost = depth_ == 0;
  if (outermost && !begin_outermost()) {
    end_outermost();
    return;
  }
  if (aborted_) return;
  if (depth_ >= options_.max_call_depth) {
    abort("script calls nested too deeply");
    return;
  }
  Frame f;
  f.code = code;
  f.begin = f.pc = 0;
  f.end = uint32_t(code->insns.size());
  Scope* globals = heap_.make<Scope>(global, nullptr);
  f.scope = target ? heap_.make<Scope>(target, globals) : globals;
  f.self = self ? self : target;
  f.target = f.original_target = target;
  f.shared_regs = global_regs;
  execute_nested(f, !outermost);
  if (outermost) end_outermost();
}

Value Machine::call(const Value& fn, const Value& self, const Value* args, int argc,
                    Object* home) {
  if (depth_ == 0) {
    begin_outermost();
    Value r = call_inner(fn, self, args, argc, home);
    end_outermost();
    return r;
  }
  return call_inner(fn, self, args, argc, home);
}

Value Machine::call_inner(const Value& fn, const Value& self, const Value* args, int argc,
                          Object* home) {
  Function* f = fn.is_object() && fn.o->cls() == Class::Function ? static_cast<Function*>(fn.o)
                                                                   : nullptr;
  bool safe = next_call_safe_;
  next_call_safe_ = false;
  if (!f || aborted_) return Value();
  if (depth_ >= options_.max_call_depth) {
    abort("script calls nested too deeply (more than " +
          std::to_string(options_.max_call_depth) + ")");
    return Value();
  }
  if (!tick()) return Value();
  if (f->native) {
    ++depth_;
    ++unsafe_depth_;
    Value r = f->native(*this, self, args, argc);
    --unsafe_depth_;
    --depth_;
    return r;
  }
  if (!f->code) return Value();
  const FunctionDef& def = f->code->functions[f->def];
  Frame fr;
  fr.code = f->code;
  fr.begin = fr.pc = def.body_begin;
  fr.end = def.body_end;
  fr.callee = f;
  fr.home = home;
  fr.pool = f->pool;
  fr.self = self.is_object() ? self.o : to_object(self);
  fr.target = f->target ? f->target : (frame ? frame->target : root);
  fr.original_target = fr.target;
  // Registers 0 to 3 exist whatever the function declares.
  if (!def.v2) {
    fr.shared_regs = global_regs;
  } else {
    fr.reg_count = std::max<uint32_t>(4, def.register_count);
    if (stack.size() + fr.reg_count > options_.max_stack) {
      abort("the script stack is full");
      return Value();
    }
    fr.own_regs = &stack;
    fr.regs_at = stack.size();
    stack.resize(stack.size() + fr.reg_count);
  }
  Object* activation = nullptr;
  Scope* spare = nullptr;  // given back after the call
  if (!def.needs_activation) {
    fr.scope = f->scope;
  } else if (def.captures_scope) {
    activation = heap_.make<Object>(nullptr);
    fr.scope = heap_.make<Scope>(activation, f->scope);
  } else {
    spare = fr.scope = take_activation(f->scope);
    activation = spare->object;
  }
  fr.activation = activation;

  bool want_arguments = (!def.v2 || !(def.flags & kSuppressArguments)) && f->code->names_arguments;
  if (want_arguments || (def.flags & kPreloadArguments)) {
    Array* a = new_array();
    a->items.assign(args, args + argc);
    define(a, "callee", fn, kDontEnum);
    if (frame && frame->callee) define(a, "caller", Value::object(frame->callee), kDontEnum);
    else define(a, "caller", Value::null(), kDontEnum);
    fr.arguments = a;
  }
  if (!def.v2) {
    for (size_t i = 0; i < def.params.size(); ++i)
      define(activation, f->code->literals[def.params[i].name]->view(),
             arg(args, argc, int(i)));
    define(activation, "arguments", Value::object(fr.arguments), kDontEnum);
  } else {
    uint32_t r = 1;
    auto preload = [&](uint16_t flag, const Value& v) {
      if (!(def.flags & flag)) return;
      if (Value* slot = fr.reg(r)) *slot = v;
      ++r;
    };
    preload(kPreloadThis, Value::object(fr.self));
    preload(kPreloadArguments, Value::object(fr.arguments));
    if (def.flags & kPreloadSuper) {
      Object* home_obj = home ? home : (fr.self ? fr.self->proto() : nullptr);
      preload(kPreloadSuper, Value::object(heap_.make<Super>(fr.self, home_obj)));
    }
    preload(kPreloadRoot, Value::object(root_for(fr.target)));
    preload(kPreloadParent, fr.target ? get(fr.target, "_parent") : Value());
    preload(kPreloadGlobal, Value::object(global));
    for (size_t i = 0; i < def.params.size(); ++i) {
      const Value& v = arg(args, argc, int(i));
      if (def.params[i].reg) {
        if (Value* slot = fr.reg(def.params[i].reg)) *slot = v;
      } else {
        define(activation, f->code->literals[def.params[i].name]->view(), v);
      }
    }
    if (want_arguments) define(activation, "arguments", Value::object(fr.arguments), kDontEnum);
  }
  execute_nested(fr, !safe);
  if (fr.own_regs) stack.resize(fr.regs_at);
  if (spare) give_back_activation(spare);
  return fr.returned ? fr.result : Value();
}

Scope* Machine::take_activation(Scope* parent) {
  if (spare_activations_.empty()) return heap_.make<Scope>(heap_.make<Object>(nullptr), parent);
  Scope* link = spare_activations_.back();
  spare_activations_.pop_back();
  link->parent = parent;
  return link;
}

void Machine::give_back_activation(Scope* link) {
  constexpr size_t kMaxSpare = 32;
  if (spare_activations_.size() >= kMaxSpare) return;
  Object* a = link->object;
  a->props().clear();
  a->watches.clear();
  a->interfaces.clear();
  a->primitive = Value();
  a->set_proto(nullptr);
  link->parent = nullptr;
  spare_activations_.push_back(link);
}

// --- the loop ------------------------------------------------------------------

// Runs `f` on top of the current frame and pops what it left on the stack.
// `unsafe` marks frames entered while native code holds values the
// collector cannot see.
void Machine::execute_nested(Frame& f, bool unsafe) {
  f.stack_base = stack.size();
  f.caller = frame;
  frame = &f;
  ++depth_;
  if (unsafe) ++unsafe_depth_;
  execute(f);
  if (unsafe) --unsafe_depth_;
  --depth_;
  frame = f.caller;
  stack.resize(f.stack_base);
}

// The clock is read at loop back edges and calls (see tick()): code without
// either runs no longer than its block is long.
void Machine::execute(Frame& f) {
  const Insn* insns = f.code->insns.data();
  for (;;) {
    if (!f.blocks.empty()) check_blocks(f);
    uint32_t pc = f.pc;
    if (pc >= f.end || pc < f.begin) break;
    f.pc = pc + 1;
    const Insn& in = insns[pc];
    switch (in.op) {
#define ACTION(code, name, ver, operands, pops, pushes) \
  case Op::name: fast::name(*this, f, in); break;
#include "avm1/actions.def"
#undef ACTION
      case Op::End: f.pc = f.end; break;
      default: break;  // unknown actions are skipped
    }
    if (throwing_ | aborted_ | f.returned) {
      if (aborted_) break;
      if (throwing_ ? !unwind_to_handler(f) : !unwind_for_return(f)) break;
    }
  }
}

namespace {
// Control leaves the try or catch part of a statement with a finally part:
// the finally part runs first, then control goes on as `then` says.
void enter_finally(Frame& f, Frame::Block& b, Frame::Block::Then then, const Value& pending,
                   uint32_t jump_to) {
  const TryDef& d = f.code->trys[b.def];
  b.kind = Frame::Block::Finally;
  b.begin = d.finally_begin;
  b.end = d.end;
  b.then = then;
  b.pending = pending;
  b.jump_to = jump_to;
  f.scope = b.saved_scope;
  f.pc = d.finally_begin;
}

bool has_finally(const TryDef& d) { return d.finally_begin < d.end; }
}  // namespace

void Machine::check_blocks(Frame& f) {
  while (!f.blocks.empty()) {
    Frame::Block& b = f.blocks.back();
    if (f.pc >= b.begin && f.pc < b.end) return;
    if (b.kind == Frame::Block::With) {
      f.scope = b.saved_scope;
      f.blocks.pop_back();
      continue;
    }
    const TryDef& d = f.code->trys[b.def];
    if (b.kind != Frame::Block::Finally) {
      // Running off the end of the part, or a jump to the rest of the
      // statement, completes it; any other jump (break, continue) leaves
      // the statement, through its finally part all the same.
      bool completes = f.pc >= b.end && f.pc <= d.end;
      if (has_finally(d)) {
        enter_finally(f, b, completes ? Frame::Block::FallThrough : Frame::Block::JumpTo, Value(),
                      f.pc);
        continue;
      }
      if (f.pc == b.end) f.pc = d.end;  // the try part skips the catch part
      f.blocks.pop_back();
      continue;
    }
    // A finally part that jumps away drops whatever was pending.
    bool completed = f.pc == b.end;
    Frame::Block::Then then = b.then;
    Value pending = b.pending;
    uint32_t jump_to = b.jump_to;
    f.blocks.pop_back();
    if (!completed) continue;
    switch (then) {
      case Frame::Block::FallThrough: break;
      case Frame::Block::JumpTo: f.pc = jump_to; break;
      case Frame::Block::Rethrow:
        throw_value(pending);
        if (!unwind_to_handler(f)) {
          f.pc = f.end;  // leaves the loop; the caller sees the throw
          return;
        }
        break;
      case Frame::Block::Return:
        f.result = pending;
        f.returned = true;
        if (!unwind_for_return(f)) {
          f.pc = f.end;
          return;
        }
        break;
    }
  }
}

bool Machine::unwind_to_handler(Frame& f) {
  while (!f.blocks.empty()) {
    Frame::Block& b = f.blocks.back();
    if (b.kind == Frame::Block::With) {
      f.scope = b.saved_scope;
      f.blocks.pop_back();
      continue;
    }
    const TryDef& d = f.code->trys[b.def];
    f.scope = b.saved_scope;
    if (stack.size() > b.stack_size) stack.resize(b.stack_size);
    if (b.kind == Frame::Block::Try && d.has_catch) {
      Value ex = take_thrown();
      b.kind = Frame::Block::Catch;
      b.begin = d.catch_begin;
      b.end = d.finally_begin;
      f.pc = d.catch_begin;
      if (d.catch_in_register) {
        if (Value* slot = f.reg(d.catch_register)) *slot = ex;
      } else {
        Object* locals = f.activation ? f.activation : f.target;
        if (locals) put(locals, f.code->literals[d.catch_name]->view(), ex);
      }
      return true;
    }
    if (b.kind != Frame::Block::Finally && has_finally(d)) {
      enter_finally(f, b, Frame::Block::Rethrow, take_thrown(), 0);
      return true;
    }
    f.blocks.pop_back();
  }
  return false;
}

// A return leaves every block of its frame; the finally parts on the way run
// first, and the last of them to end returns the value (unless one returns,
// throws or jumps away itself).
bool Machine::unwind_for_return(Frame& f) {
  while (!f.blocks.empty()) {
    Frame::Block& b = f.blocks.back();
    if (b.kind == Frame::Block::With) {
      f.scope = b.saved_scope;
      f.blocks.pop_back();
      continue;
    }
    const TryDef& d = f.code->trys[b.def];
    if (b.kind != Frame::Block::Finally && has_finally(d)) {
      if (stack.size() > b.stack_size) stack.resize(b.stack_size);
      enter_finally(f, b, Frame::Block::Return, f.result, 0);
      f.returned = false;
      f.result = Value();
      return true;
    }
    f.blocks.pop_back();
  }
  return false;
}

// --- variables and paths -------------------------------------------------------

Object* Machine::root_for(Object* target) {
  Object* r = bridge_ && target ? bridge_->root_of(target) : nullptr;
  return r ? r : root;
}

Object* Machine::resolve_target(Frame& f, std::string_view path) {
  Object* obj = f.target;
  if (path.empty()) return obj;
  size_t pos = 0;
  if (path[0] == '/') {
    obj = root_for(f.target);
    pos = 1;
  }
  bool first = true;
  while (pos < path.size() && obj) {
    size_t next = path.find_first_of("/.", pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view seg = path.substr(pos, next - pos);
    // "../" climbs; a lone ".." segment reaches the separator loop as "" then "".
    if (seg.empty() && next < path.size() && path[next] == '.' && next + 1 < path.size() &&
        path[next + 1] == '.') {
      obj = get(obj, "_parent").as_object();
      pos = next + 2;
      if (pos < path.size() && path[pos] == '/') ++pos;
      first = false;
      continue;
    }
    if (!seg.empty()) {
      Value v;
      if (seg == "this") v = Value::object(first ? (f.self ? f.self : f.target) : obj);
      else if (seg == "_root") v = Value::object(root_for(f.target));
      else if (seg == "_global") v = Value::object(global);
      else if (!lookup(obj, seg, v) && first && path[0] != '/') v = get_variable(f, seg);
      obj = v.as_object();
    }
    first = false;
    pos = next + 1;
  }
  return obj;
}

Value Machine::get_variable(Frame& f, const Name& var) {
  std::string_view name = var.text;
  if (var.has_path_syntax()) {
    size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) {
      Object* obj = resolve_target(f, name.substr(0, colon));
      return get(obj, name.substr(colon + 1));
    }
    if (name.find('/') != std::string_view::npos) return Value::object(resolve_target(f, name));
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
      Object* obj = resolve_target(f, name.substr(0, dot));
      return get(obj, name.substr(dot + 1));
    }
  }
  // The names the machine answers itself all begin with one of these.
  char first = name.empty() ? 0 : name[0];
  if (first != 't' && first != '_' && first != 's') goto scopes;
  if (name == "this") return f.self ? Value::object(f.self) : Value::object(f.target);
  if (name == "_global") return Value::object(global);
  if (name == "_root") return Value::object(root_for(f.target));
  if (name == "super" && f.self) {
    Object* home = f.home ? f.home : f.self->proto();
    return Value::object(heap_.make<Super>(f.self, home));
  }
scopes:
  Value out;
  for (Scope* s = f.scope; s; s = s->parent)
    if (lookup(s->object, var, out)) return out;
  return Value();
}

namespace {
// Names whose lookup is not a walk of the scope chain.
bool walks_scopes(Str* name) {
  if (name->has_path_syntax()) return false;
  std::string_view t = name->view();
  return t != "this" && t != "_global" && t != "_root" && t != "super" && t != "length" &&
         t != "__proto__";
}
}  // namespace

// Records the walk a lookup of `name` makes now: plain objects only (the
// computed properties of clips and arrays change without a shape change),
// found as a plain value; a variable being set must be the scope's own.
void Machine::learn_variable(Scope* scope, Str* name, VarCache& c, bool for_set) {
  c.name = nullptr;
  if (!walks_scopes(name)) return;
  uint8_t count = 0;
  for (Scope* s = scope; s; s = s->parent) {
    for (Object* o = s->object; o; o = o->proto()) {
      if (o->computed || count == VarCache::kDepth) return;
      c.objects[count] = o;
      c.shapes[count] = o->props().shape();
      ++count;
      Property* p = o->props().find(name, fold_case());
      if (!p) continue;
      if (p->is_accessor() || (for_set && o != s->object)) return;
      c.index = uint32_t(p - o->props().entries().data());
      c.count = count;
      c.epoch = heap_.collections();
      c.name = name;
      return;
    }
  }
}

Value Machine::get_variable(Frame& f, Str* name, VarCache& c) {
  Object* holder;
  if (c.name == name)
    if (Property* p = cached_variable(f.scope, c, &holder)) return p->value;
  Value v = get_variable(f, Name(name));
  learn_variable(f.scope, name, c, false);
  return v;
}

void Machine::set_variable(Frame& f, Str* name, const Value& v, VarCache& c) {
  Object* holder;
  if (c.name == name) {
    Property* p = cached_variable(f.scope, c, &holder);
    if (p && holder->watches.empty()) {
      if (!(p->flags & kReadOnly)) p->value = v;
      return;
    }
  }
  set_variable(f, Name(name), v);
  learn_variable(f.scope, name, c, true);
}

void Machine::set_variable(Frame& f, const Name& var, const Value& v) {
  std::string_view name = var.text;
  if (var.has_path_syntax()) {
    size_t colon = name.rfind(':');
    size_t dot = name.rfind('.');
    size_t cut = colon != std::string_view::npos ? colon : dot;
    if (cut != std::string_view::npos && cut > 0 && cut + 1 < name.size()) {
      if (Object* obj = resolve_target(f, name.substr(0, cut))) put(obj, name.substr(cut + 1), v);
      return;
    }
  }
  for (Scope* s = f.scope; s; s = s->parent) {
    if (s->parent == nullptr) break;  // the globals only take names they have
    // An own plain value of an object with no hooks or watchers: what
    // put would find and do, without looking the name up again.
    Object* o = s->object;
    if (!o->computed && o->watches.empty()) {
      Property* p = o->props().find(var, fold_case());
      if (p && !p->is_accessor() && var.text != "__proto__") {
        if (!(p->flags & kReadOnly)) p->value = v;
        return;
      }
    }
    if (has_property(s->object, var)) {
      put(s->object, var, v);
      return;
    }
  }
  if (has_property(global, var)) {
    put(global, var, v);
    return;
  }
  Object* home = f.target ? f.target : global;
  put(home, var, v);
}

}  // namespace brelvin::avm1
