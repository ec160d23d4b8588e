// Loading ABC blocks, building classes and scripts, calls, names and types.
#include "machine.h"

#include <cmath>
#include <cstdlib>

namespace brelvin::avm2 {

// Called last in the constructor, once the name table and the two shared namespaces are set, so
// builtin setup can use all of them.
void install_builtins(Machine& m);

// The budget and the seed are read from options_, not from the parameter, which has already been
// moved from. Without a budget from the host, budget_ points at own_budget_, and enter_from_host
// compares these pointers to decide whether to reset it.
Machine::Machine(Options options)
    : options_(std::move(options)), budget_(options_.budget ? options_.budget : &own_budget_), rng_(options_.random_seed) {
  if (options_.memory) memory_limit_ = options_.memory->cap();
#ifndef __wasm__
  // Tests: BRELVIN_GC_STRESS=N collects at every Nth safe point. (The
  // module has no environment: reading it would end the module.)
  if (const char* stress = std::getenv("BRELVIN_GC_STRESS")) stress_every_ = static_cast<uint32_t>(std::strtoul(stress, nullptr, 10));
#endif
  collection_due_ = stress_every_ != 0;
  stack_.resize(options_.max_stack);
  with_.resize(options_.max_stack);
  const char* names[] = {"length", "prototype", "constructor", "toString", "valueOf", "message", "name", "",
                         "undefined", "null", "true", "false", "object", "function", "number", "string",
                         "boolean", "xml", "NaN", "errorID"};
  // n is filled as if it were an array of Str*, so the list must match its fields in order and
  // number. Adding a name means changing both in the same place. Each string is rooted, because n
  // is used for as long as the machine lives.
  Str** slots = reinterpret_cast<Str**>(&n);
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    slots[i] = intern(names[i]);
    add_root(slots[i]);
  }
  public_ns_ = ns(kNsPackage, n.empty);
  as3_ns_ = ns(kNsPackage, intern("http://adobe.com/AS3/2006/builtin"));
  avm2::install_builtins(*this);
}

// The next pointer is read before the delete, because the link lives inside the object being
// freed. An object must be on just one of heap_ and graveyard_, or it would be freed twice.
Machine::~Machine() {
  while (heap_) {
    Gc* g = heap_;
    heap_ = g->gc_next;
    delete g;
  }
  for (Gc* g : graveyard_) delete g;
}

// Milliseconds, from the clock the host supplied or else counted from start_ on a steady clock, so
// changes to the wall clock don't move timers. Due times in add_timer use this scale, and
// run_timers must be given a time on the same one.
double Machine::now_ms() const {
  if (clock_) return clock_();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

uint32_t Machine::random_u32() {
  // xorshift32: reproducible from the seed, which is all scripts may rely on.
  rng_ ^= rng_ << 13;
  // From state 1, the first step gives 8193, this shift adds nothing, and the shift by 5 gives
  // 270369, which is both the result and the next state.
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return rng_;
}

// --- objects ---

Object* Machine::new_object() {
  Object* o = alloc<Object>();
  // The Object class may not exist yet, in which case traits and proto stay null. new_array has no
  // such check and needs the Array class to be there.
  o->cls = builtin(Builtin::Object);
  o->traits = o->cls ? o->cls->itraits.get() : nullptr;
  o->proto = o->cls ? o->cls->prototype : nullptr;
  return o;
}

Array* Machine::new_array(size_t size) {
  Array* a = alloc<Array>();
  a->otype = OType::Array;
  a->cls = builtin(Builtin::Array);
  a->traits = a->cls->itraits.get();
  a->proto = a->cls->prototype;
  a->items.resize(size);
  return a;
}

// Allocates and lays out an instance without running a constructor; construct and throw_error do
// that afterwards. The alloc hook picks the C++ type, and the shared fields are then set here
// whatever the hook did. Slots start as copies of the initial values in the class's traits.
Object* Machine::instantiate(Class* cls) {
  Object* o = cls->alloc ? cls->alloc(*this, cls) : alloc<Object>();
  o->cls = cls;
  o->traits = cls->itraits.get();
  o->proto = cls->prototype;
  o->sealed = !cls->dynamic_instances;
  const auto& slots = cls->itraits->slots;
  o->slots.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) o->slots[i] = slots[i].init;
  return o;
}

// --- errors ---

Value Machine::throw_value(Value v) {
  // Script exceptions are a flag and a value, not C++ exceptions. The undefined returned here only
  // lets callers write "return throw_...", so code that calls into scripts has to test thrown_
  // rather than the result.
  thrown_ = true;
  exception_ = v;
  return Value();
}

Value Machine::throw_error(ErrorCode error, std::initializer_list<std::string_view> details) {
  const ErrorInfo& info = error_info(error);
  return throw_error(info.cls, error_message(error, details), info.code);
}

Value Machine::throw_error(const char* cls, const std::string& message, int code) {
  // While a run is being terminated no new error object is made, so nothing replaces the state
  // that is unwinding the scripts.
  if (terminating_) return Value();
  Class* c = find_class(cls);
  if (!c) c = builtin(Builtin::Error);
  Object* e = instantiate(c);
  Value args[2] = {Value::string(str(message)), Value::integer(code)};
  // The initialiser has to run with no exception pending. Anything it throws itself is dropped,
  // since throw_value then sets both the flag and the value to the new error.
  bool was = thrown_;
  thrown_ = false;
  // Just the nearest native initialiser up the base chain runs; it receives the message and the
  // code as its two arguments.
  for (Class* k = c; k; k = k->base)
    if (k->native_init) { k->native_init(*this, Value::object(e), args, 2); break; }
  thrown_ = was;
  return throw_value(Value::object(e));
}

// Reading the name and message can run script getters, so the pending exception is put aside and
// restored at the end. An Error named "TypeError" with message "bad" gives "TypeError: bad"; with
// an empty message it gives just the name. Other values are converted to text directly.
std::string Machine::error_text(Value e) {
  bool was = thrown_;
  Value saved = exception_;
  thrown_ = false;
  std::string text;
  if (e.is_object() && is_type(e, builtin(Builtin::Error))) {
    Value name = get_public(e, "name");
    Value msg = get_public(e, "message");
    // A getter that threw must not leave the flag set for the conversions that follow.
    thrown_ = false;
    text = to_utf8(name);
    std::string m = to_utf8(msg);
    if (!m.empty()) text += ": " + m;
  } else {
    text = to_utf8(e);
  }
  thrown_ = was;
  exception_ = saved;
  return text;
}

std::string Machine::stack_trace() const {
  std::string out;
  // Counts down from the innermost frame. The test runs before the decrement, so the unsigned
  // index ends cleanly at zero and an empty list gives an empty string. A line reads "at
  // Owner/method()", without the owner part for functions outside a class.
  for (size_t i = frames_.size(); i-- > 0;) {
    const Method* m = frames_[i];
    out += "\n\tat ";
    if (m->owner && m->owner->name) out += utf16_to_utf8(m->owner->name->text()) + "/";
    out += m->name && !m->name->text().empty() ? utf16_to_utf8(m->name->text()) : std::string("<anonymous>");
    out += "()";
  }
  return out;
}

void Machine::warn_once(const std::string& message) {
  // The insert comes first and its result decides the call, so a message is remembered even when
  // the host has set no handler.
  if (warned_.insert(message).second && options_.on_warning) options_.on_warning(message);
}

void Machine::report(Value e) {
  if (options_.on_error) options_.on_error(error_text(e));
}

// --- calls ---

Function* Machine::new_function(Method* m, Scope* scope) {
  Function* f = alloc<Function>();
  f->otype = OType::Function;
  f->cls = builtin(Builtin::Function);
  f->traits = f->cls ? f->cls->itraits.get() : nullptr;
  f->proto = f->cls ? f->cls->prototype : nullptr;
  f->method = m;
  f->scope = scope;
  return f;
}

// The function keeps the receiver it was taken from: call() replaces whatever `this` it is given
// with bound_this when bound is set.
Function* Machine::bind_method(Method* m, Value self) {
  Function* f = new_function(m, m->scope);
  f->bound = true;
  f->bound_this = self;
  return f;
}

Method* Machine::native_method(NativeFn fn, std::string_view name, int32_t data) {
  // Held through unique_ptr so that the returned pointer stays valid when the vector grows;
  // Function objects keep it as a raw pointer.
  natives_.push_back(std::make_unique<Method>());
  Method* m = natives_.back().get();
  m->native = fn;
  m->name = intern(name);
  add_root(m->name);
  m->native_data = data;
  return m;
}

Function* Machine::native_function(NativeFn fn, const char* name, int32_t data) {
  return new_function(native_method(fn, name, data), nullptr);
}

// The single way into a method, native or bytecode. The budget is looked at on each 1024th tick;
// when it is spent the call returns undefined without running anything. A native gets no callee or
// scope, while bytecode goes on to run().
Value Machine::invoke(Method* m, Scope* scope, Value self, const Value* args, uint32_t argc, Function* callee) {
  // Taken before any early return, so a permission meant for this call cannot carry over to a
  // later one.
  bool may_collect = take_call_permission();
  // Calls read the clock as back edges do: recursion and natives calling
  // short functions run long without ever jumping back.
  if ((++budget_tick_ & 0x3FF) == 0 && check_budget()) return Value();
  if (m->native) {
    // Natives call back into scripts and into each other (join of an array
    // holding itself): they count against the same depth limit.
    if (depth_ >= options_.max_call_depth) return throw_error(ErrorCode::StackOverflow);
    // A native isn't passed its own Method, so current_native_ is where it can be found, along
    // with its native_data. The old value is restored because natives nest.
    Method* saved = current_native_;
    current_native_ = m;
    ++depth_;
    Value r = m->native(*this, self, args, argc);
    --depth_;
    current_native_ = saved;
    return r;
  }
  if (!m->body) return throw_error(ErrorCode::MethodHasNoBody, {m->name ? utf16_to_utf8(m->name->text()) : std::string("?")});
  // Without permission, some caller holds values in C++ variables alone, where the collector
  // cannot see them. The count stays raised for as long as the bytecode runs, nested calls
  // included.
  if (!may_collect) ++unsafe_calls_;
  Value r = run(m, scope, self, args, argc, callee);
  if (!may_collect) --unsafe_calls_;
  return r;
}

// Chooses `this` before invoking. A bound function uses its own receiver; otherwise a null or
// undefined `this` becomes the value of the outermost scope in the function's chain, which for
// script code is the script's global object. Calling a class converts the argument instead of
// constructing.
Value Machine::call(Value fn, Value self, const Value* args, uint32_t argc) {
  if (fn.is_object()) {
    if (fn.o->otype == OType::Function) {
      Function* f = static_cast<Function*>(fn.o);
      if (f->bound) self = f->bound_this;
      else if (self.is_nullish() && f->scope) {
        Scope* s = f->scope;
        while (s->parent) s = s->parent;
        self = s->value;
      }
      return invoke(f->method, f->scope, self, args, argc, f);
    }
    if (fn.o->otype == OType::Class) {
      take_call_permission();  // natives hold what they convert
      // A class uses its own call_fn, or one inherited from a base that is not builtin or is an
      // applied Vector. A script class that extends some other builtin therefore doesn't take over
      // the call behaviour of that builtin; it falls through to the plain conversion, which takes
      // exactly one argument.
      Class* c = static_cast<Class*>(fn.o);
      for (Class* k = c; k; k = k->base)
        if (k->call_fn && (k == c || !k->builtin || k->vector_base)) return k->call_fn(*this, fn, args, argc);
      if (argc != 1) return throw_error(ErrorCode::ClassCoercionArguments);
      return coerce_to_class(args[0], c);
    }
  }
  return throw_error(ErrorCode::NotAFunction, {"value"});
}

Value Machine::construct(Value cv, const Value* args, uint32_t argc) {
  if (cv.is_object() && cv.o->otype == OType::Class) {
    // The constructor holds the new object as its `this`; native parts of
    // construction hold it in C++ only.
    bool may_collect = take_call_permission();
    Class* c = static_cast<Class*>(cv.o);
    if (c->is_interface) return throw_error(ErrorCode::InterfaceInstantiated);
    // Classes marked this way produce their result in call_fn alone, so no instance is made first
    // and no initialiser runs.
    if (c->construct_is_call) return c->call_fn(*this, cv, args, argc);
    Object* o = instantiate(c);
    Value ov = Value::object(o);
    if (c->iinit) {
      if (may_collect) allow_collection_in_next_call();
      // The initialiser's result is ignored: constructing a class yields the new object, or
      // undefined when an exception is pending. Running the base class's initialiser is left to
      // this one.
      invoke(c->iinit, c->iinit->scope, ov, args, argc);
    } else {
      for (Class* k = c; k; k = k->base)
        if (k->native_init) { k->native_init(*this, ov, args, argc); break; }
    }
    if (thrown_) return Value();
    return ov;
  }
  if (cv.is_object() && cv.o->otype == OType::Function) {
    take_call_permission();
    Function* f = static_cast<Function*>(cv.o);
    // For a plain function the new object inherits from the function's current prototype property,
    // or stays on Object's prototype when that isn't an object. If the function returns an object,
    // that replaces the new one.
    Value proto = get_property(cv, public_name(n.prototype));
    if (thrown_) return Value();
    Object* o = new_object();
    if (proto.is_object()) o->proto = proto.o;
    Value r = invoke(f->method, f->scope, Value::object(o), args, argc, f);
    if (thrown_) return Value();
    return r.is_object() ? r : Value::object(o);
  }
  return throw_error(ErrorCode::NotAConstructor);
}

// Every call from the host counts against the frame's budget (or its own,
// for a machine without one); once the budget is spent nothing runs.
bool Machine::enter_from_host() {
  // Host entries nest when a script calls the host and the host calls back. Only the outermost one
  // resets the machine's own budget and enters it; a budget shared by the host is entered but not
  // reset. The entry is counted even when the result is false, so leave_to_host must follow in
  // both cases.
  if (host_entries_++ == 0) {
    if (budget_ == &own_budget_) {
      own_budget_.set_ms(options_.script_time_budget_ms);
      own_budget_.reset();
    }
    budget_->enter();
    terminating_ = false;
  }
  return !budget_->stopped();
}

void Machine::leave_to_host() {
  // The terminating state ends with the outermost entry, so the next call from the host starts
  // afresh. The memory limit is read again here because the host's cap may have changed.
  if (--host_entries_ == 0) {
    budget_->leave();
    terminating_ = false;
    if (options_.memory) memory_limit_ = options_.memory->cap();
  }
}

Value Machine::call_from_host(Value fn, Value self, const Value* args, uint32_t argc) {
  // Read before enter_from_host raises the count.
  bool outermost = host_entries_ == 0;
  Value r;
  bool may_collect = take_call_permission();
  if (enter_from_host()) {
    if (may_collect) allow_collection_in_next_call();
    r = call(fn, self, args, argc);
  }
  // A call that failed before reaching invoke may have left the permission unused; clearing it
  // keeps it from applying to an unrelated call.
  next_call_may_collect_ = false;
  // An ordinary exception is reported here and ends here. During termination a nested entry leaves
  // it pending, so the script that called the host unwinds too, and the outermost entry reports
  // it.
  if (thrown_ && (outermost || !terminating_)) {
    report(take_exception());
    r = Value();
  }
  leave_to_host();
  return r;
}

// Follows the same entry and reporting rules as call_from_host, but gives no permission to
// collect.
Value Machine::construct_from_host(Class* cls, const Value* args, uint32_t argc) {
  bool outermost = host_entries_ == 0;
  Value r;
  if (enter_from_host()) r = construct(Value::object(cls), args, argc);
  if (thrown_ && (outermost || !terminating_)) {
    report(take_exception());
    r = Value();
  }
  leave_to_host();
  return r;
}

// --- names ---

Name Machine::make_name(Unit& unit, uint32_t mn, Value* rt_name, Value* rt_ns) {
  // Combines the name from the constant pool with what the bytecode supplies at run time. The Name
  // borrows its namespace array from the unit or from a Namespace, so it must not outlive them.
  const Unit::RtName& rn = unit.names[mn];
  Name nm;
  nm.local = rn.local;
  nm.attribute = rn.attribute;
  if (!rn.ns.empty()) {
    nm.ns = rn.ns.data();
    nm.ns_count = static_cast<uint32_t>(rn.ns.size());
  }
  // A run-time namespace replaces the compiled set; its self field serves as an array of one. Any
  // other value given there, except undefined, means the public namespace.
  if (rt_ns && rt_ns->is_object() && rt_ns->o->otype == OType::Namespace) {
    Namespace* ns = static_cast<NamespaceObj*>(rt_ns->o)->ns;
    nm.ns = &ns->self;
    nm.ns_count = 1;
  } else if (rt_ns && !rt_ns->is_undefined()) {
    nm.ns = &public_ns_;
    nm.ns_count = 1;
  }
  if (rt_name && (rn.kind == kRTQNameL || rn.kind == kRTQNameLA || rn.kind == kMultinameL || rn.kind == kMultinameLA)) {
    // Keys that are whole numbers skip making a string: 3 and 3.0 both become index 3. The largest
    // index from a Number is 4294967294. Values such as -1 or 1.5 take the last branch and are
    // looked up by their text.
    Value k = *rt_name;
    nm.key = k;
    nm.local = nullptr;
    if (k.kind == Kind::Int && k.i >= 0) {
      nm.is_index = true;
      nm.index = static_cast<uint32_t>(k.i);
    } else if (k.kind == Kind::Number && k.d >= 0 && k.d < 4294967295.0 && k.d == std::floor(k.d)) {
      nm.is_index = true;
      nm.index = static_cast<uint32_t>(k.d);
    } else if (k.is_string()) {
      // Interning matters because lookups compare names by pointer. A string such as "5" gets both
      // a local name and an index, so it can address an array element as well as a property.
      nm.local = k.s->interned ? k.s : intern(k.s->text());
      extern bool parse_index(const std::u16string&, uint32_t&);
      nm.is_index = parse_index(k.s->text(), nm.index);
    } else if (k.is_object() && k.o->otype == OType::QName) {
      // A QName object brings its own namespace and overrides the compiled ones; without one it
      // matches in any namespace. Other objects leave local null and travel as the key.
      QNameObj* q = static_cast<QNameObj*>(k.o);
      nm.local = q->local;
      if (q->ns) { nm.ns = &q->ns->self; nm.ns_count = 1; } else nm.any_ns = true;
    } else if (!k.is_object()) {
      nm.local = intern(to_string(k)->text());
    }
  } else if (nm.local) {
    nm.key = Value::string(nm.local);
  }
  // A name that is compiled in but has no local part is a wildcard, so it matches any namespace.
  // The late-bound kinds are left out because their missing local part just means the name comes
  // at run time.
  if (!nm.local && !nm.is_index && !nm.key.is_object() && rn.kind != kMultinameL && rn.kind != kMultinameLA &&
      rn.kind != kRTQNameL && rn.kind != kRTQNameLA)
    nm.any_ns = true;
  return nm;
}

// Returns the global object that holds the name, not the named value; callers read that with
// get_property. Entries under one name are tried in the order they were registered, so the block
// loaded first wins when namespaces match too.
Value Machine::find_global(const Name& nm) {
  if (!nm.local) return Value();
  auto it = globals_.find(nm.local);
  if (it == globals_.end()) return Value();
  for (GlobalEntry& e : it->second) {
    bool match = nm.any_ns;
    for (uint32_t k = 0; k < nm.ns_count && !match; ++k) match = e.ns == nm.ns[k];
    if (!match) continue;
    if (e.unit && !e.unit->scripts[e.script].started) {
      // Copied out first: the script may load more blocks or run others, and a growing list would
      // leave e dangling. If the script throws, the global is still returned with thrown_ set.
      Unit* u = e.unit;
      uint32_t s = e.script;
      Object* g = e.global;
      run_script(*u, s);
      return Value::object(g);
    }
    return Value::object(e.global);
  }
  return Value();
}

Value Machine::find_property(Scope* outer, const Value* scopes, const uint8_t* with, size_t count, const Name& nm,
                             bool strict) {
  // A Proxy on the scope chain (its own methods' `this`) answers only the
  // names it declares, unless a `with` put it there: asking its
  // hasProperty for every name those methods use would recurse.
  auto in_scope = [&](Value scope, bool with_scope) {
    if (!with_scope && scope.is_object() && scope.o->otype == OType::Proxy) return lookup(scope, nm, nullptr) != nullptr;
    return has_property(scope, nm);
  };
  // Innermost scope first: the running method's own scopes, then the chain saved with the
  // function, then the globals of all loaded scripts. The result is the object on which the name
  // was found.
  for (size_t i = count; i-- > 0;)
    if (in_scope(scopes[i], with && with[i])) return scopes[i];
  Value root;
  for (Scope* s = outer; s; s = s->parent) {
    if (in_scope(s->value, s->with)) return s->value;
    root = s->value;
  }
  Value g = find_global(nm);
  if (!g.is_undefined()) return g;
  // Starting a script in find_global, or asking a scope object, may have run code that threw; that
  // exception must not be replaced by "not defined".
  if (thrown_) return Value();
  if (strict) {
    std::string name = nm.local ? utf16_to_utf8(nm.local->text()) : "*";
    return throw_error(ErrorCode::NotDefined, {name});
  }
  // A lookup that isn't strict falls back to the outermost scope, so assigning to an undeclared
  // name creates it there. With no scope at all it is the builtin global.
  if (root.is_undefined() && count) root = scopes[0];
  return root.is_undefined() ? Value::object(builtin_global_) : root;
}

// --- types ---

Value Machine::default_value(Unit& unit, uint8_t kind, uint32_t index) {
  const AbcFile& abc = *unit.abc;
  switch (kind) {
    case kConstInt: return index < abc.ints.size() ? Value::integer(abc.ints[index]) : Value();
    case kConstUInt: return index < abc.uints.size() ? Value::uinteger(abc.uints[index]) : Value();
    case kConstDouble: return index < abc.doubles.size() ? Value::number(abc.doubles[index]) : Value();
    case kConstUtf8: return index < unit.strings.size() ? Value::string(unit.strings[index]) : Value();
    case kConstTrue: return Value::boolean(true);
    case kConstFalse: return Value::boolean(false);
    case kConstNull: return Value::null();
    case kConstUndefined: return Value();
    // The remaining kinds are namespace constants and share one pool, so the index alone matters.
    // Index 0 or one outside the pool gives undefined, as in the other cases.
    default:
      if (index < unit.namespaces.size() && index > 0) {
        NamespaceObj* o = alloc<NamespaceObj>();
        o->otype = OType::Namespace;
        o->cls = builtin(Builtin::Namespace);
        o->traits = o->cls->itraits.get();
        o->proto = o->cls->prototype;
        o->ns = unit.namespaces[index];
        return Value::object(o);
      }
      return Value();
  }
}

// Sorts a type by name alone, without looking up a class, so it can be used while a block is still
// loading. Index 0 is the untyped "*". A named type outside the public namespace, or a type name
// with parameters, is an object whatever it refers to.
uint8_t Machine::type_code(Unit& unit, uint32_t mn) {
  if (mn == 0 || mn >= unit.names.size()) return kTypeAny;
  const Unit::RtName& rn = unit.names[mn];
  if (!rn.local || rn.ns.empty() || rn.ns[0] != public_ns_) return rn.kind == kTypeName || rn.local ? kTypeObject : kTypeAny;
  const std::u16string& s = rn.local->text();
  if (s == u"int") return kTypeInt;
  if (s == u"uint") return kTypeUint;
  if (s == u"Number") return kTypeNumber;
  if (s == u"Boolean") return kTypeBoolean;
  if (s == u"String") return kTypeString;
  if (s == u"*") return kTypeAny;
  return kTypeObject;
}

// Finds the class behind a type name and may start the script that defines it. A failed lookup
// stores null, which reads as "not cached", so a class from a block loaded later can still be
// found.
Class* Machine::resolve_class(Unit& unit, uint32_t mn) {
  if (mn == 0 || mn >= unit.names.size()) return nullptr;
  if (unit.type_cache.size() != unit.names.size()) unit.type_cache.assign(unit.names.size(), nullptr);
  if (Class* c = unit.type_cache[mn]) return c;
  const MultinameInfo& info = unit.abc->multinames[mn];
  Class* c = nullptr;
  bool was = thrown_;
  if (info.kind == kTypeName) {
    Class* g = resolve_class(unit, info.base);
    // An absent or unresolved parameter becomes null, which apply_type turns into Vector.<*>.
    Class* p = info.params.empty() ? nullptr : resolve_class(unit, info.params[0]);
    if (g) c = apply_type(g, p);
  } else {
    Name nm = make_name(unit, mn, nullptr, nullptr);
    Value g = find_global(nm);
    if (g.is_object()) {
      Value v = get_property(g, nm);
      if (v.is_object() && v.o->otype == OType::Class) c = static_cast<Class*>(v.o);
    }
  }
  // An exception raised by the lookup itself is dropped and the type counts as unknown, but one
  // that was already pending is left alone.
  if (thrown_ && !was) take_exception();
  unit.type_cache[mn] = c;
  return c;
}

// Walks the bases and, at each one, the interfaces with whatever those extend. A class counts as a
// subclass of itself; a null class is a subclass of nothing.
bool Machine::is_subclass(Class* c, Class* base) {
  for (Class* k = c; k; k = k->base) {
    if (k == base) return true;
    for (Class* i : k->interfaces)
      if (is_subclass(i, base)) return true;
  }
  return false;
}

bool Machine::is_numeric_vector_element(Class* element) const {
  if (!element) return false;
  auto b = static_cast<Builtin>(element->builtin);
  return b == Builtin::Int || b == Builtin::Uint || b == Builtin::Number;
}

// The value for elements that haven't been set: 0 for int, uint and Number, false for Boolean, and
// null for everything else, including a null element class, which stands for "*".
Value Machine::vector_default(Class* element) {
  if (is_numeric_vector_element(element)) return Value::integer(0);
  if (element && element->builtin == static_cast<int>(Builtin::Boolean)) return Value::boolean(false);
  return Value::null();
}

// A null class means untyped and accepts anything. Null and undefined belong to no class, not even
// Object; coerce_to_class handles them separately.
bool Machine::is_type(Value v, Class* c) {
  if (!c) return true;
  if (v.is_nullish()) return false;
  switch (static_cast<Builtin>(c->builtin)) {
    case Builtin::Object: return true;
    case Builtin::Int: {
      if (!v.is_number()) return false;
      // Tested by value, not by how the number is stored: 3.0 is an int, while 3000000000 is a
      // uint but not an int. NaN fails because it isn't equal to itself, and the infinities fail
      // the range test.
      double d = v.as_double();
      return d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0;
    }
    case Builtin::Uint: {
      if (!v.is_number()) return false;
      double d = v.as_double();
      return d == std::trunc(d) && d >= 0 && d <= 4294967295.0;
    }
    case Builtin::Number: return v.is_number();
    case Builtin::String: return v.is_string();
    case Builtin::Boolean: return v.kind == Kind::Boolean;
    case Builtin::Class: return v.is_object() && v.o->otype == OType::Class;
    default: break;
  }
  Class* k = class_of(v);
  // The bare generic has no vector_base of its own, and it accepts a vector of any element type.
  if (c->vector_base == nullptr && c->builtin == static_cast<int>(Builtin::Vector))
    return v.is_object() && v.o->otype == OType::Vector;
  // Vectors of objects (any element type but the three numeric ones) are all
  // Vector.<*>, which is also Vector.<Object>.
  bool any_element = !c->element || c->element->builtin == static_cast<int>(Builtin::Object);
  if (c->vector_base && any_element && v.is_object() && v.o->otype == OType::Vector && k)
    return !is_numeric_vector_element(k->element);
  return k && is_subclass(k, c);
}

// The primitive classes convert the value, Object changes just undefined to null, and other
// classes accept null or an instance unchanged. On a mismatch the result is undefined with thrown_
// set.
Value Machine::coerce_to_class(Value v, Class* c) {
  if (!c) return v;
  switch (static_cast<Builtin>(c->builtin)) {
    case Builtin::Int: return coerce(v, kTypeInt);
    case Builtin::Uint: return coerce(v, kTypeUint);
    case Builtin::Number: return coerce(v, kTypeNumber);
    case Builtin::Boolean: return coerce(v, kTypeBoolean);
    case Builtin::String: return coerce(v, kTypeString);
    case Builtin::Object: return v.is_undefined() ? Value::null() : v;
    default: break;
  }
  if (v.is_nullish()) return Value::null();
  if (is_type(v, c)) return v;
  return throw_error(ErrorCode::TypeCoercion, {"cannot convert " + utf16_to_utf8(qualified_class_name(v)->text()) + " to " +
                                                  utf16_to_utf8(qualified_class_name(Value::object(c))->text())});
}

Class* Machine::apply_type(Class* generic, Class* param) {
  if (generic->vector_base) return generic;
  // The same generic and parameter must give the same Class object, because is_subclass compares
  // pointers. The list holds each one made, with null standing for "*".
  for (auto& [p, made] : generic->applied)
    if (p == param) return made;
  Class* c = alloc<Class>();
  c->otype = OType::Class;
  c->cls = builtin(Builtin::Class);
  // The traits are copied, since the class owns its set, but the prototype is shared with the
  // generic, so what scripts add to it shows on vectors of any element type.
  c->ctraits = std::make_unique<Traits>(*generic->ctraits);
  c->traits = c->ctraits.get();
  c->itraits = std::make_unique<Traits>(*generic->itraits);
  c->ns = ns(kNsPackage, intern("__AS3__.vec"));
  // The parameter's qualified name goes inside: a vector of int vectors is named
  // "Vector.<__AS3__.vec::Vector.<int>>".
  std::u16string pname = param ? qualified_class_name(Value::object(param))->text() : u"*";
  c->name = intern(u"Vector.<" + pname + u">");
  c->base = generic->base;
  c->prototype = generic->prototype;
  c->proto = generic->proto;
  c->alloc = generic->alloc;
  c->native_init = generic->native_init;
  c->call_fn = generic->call_fn;
  // The builtin code is kept, so an applied type still counts as Vector; a non-null vector_base is
  // what tells it from the generic.
  c->builtin = generic->builtin;
  c->vector_base = generic;
  c->element = param;
  c->sealed = true;
  c->dynamic_instances = false;
  generic->applied.emplace_back(param, c);
  return c;
}

Str* Machine::qualified_class_name(Value v) {
  switch (v.kind) {
    case Kind::Undefined: return intern("void");
    case Kind::Null: return n.null_;
    case Kind::Boolean: return intern("Boolean");
    case Kind::Int: return intern("int");
    case Kind::Number: return intern("Number");
    case Kind::String: return intern("String");
    case Kind::Object: break;
  }
  // A class object gives its own name, not "Class"; other objects give the name of their class.
  // The package is joined with "::" and left out when empty.
  Class* c = v.o->otype == OType::Class ? static_cast<Class*>(v.o) : v.o->cls;
  if (!c || !c->name) return intern("Object");
  if (!c->ns || c->ns->uri->text().empty()) return c->name;
  return intern(c->ns->uri->text() + u"::" + c->name->text());
}

Class* Machine::find_class(std::string_view dotted) {
  std::string d(dotted);
  // Splits at the last dot: "a.b.C" looks for C in package "a.b", and a name without a dot is
  // looked for in the unnamed package. The lookup may start the script that defines the class.
  size_t dot = d.rfind('.');
  std::string pkg = dot == std::string::npos ? "" : d.substr(0, dot);
  std::string local = dot == std::string::npos ? d : d.substr(dot + 1);
  Name nm;
  nm.local = intern(local);
  Namespace* ns1 = ns(kNsPackage, intern(pkg));
  nm.ns = &ns1->self;
  nm.ns_count = 1;
  bool was = thrown_;
  Value g = find_global(nm);
  if (!g.is_object()) return nullptr;
  Value v = get_property(g, nm);
  if (thrown_ && !was) take_exception();
  return v.is_object() && v.o->otype == OType::Class ? static_cast<Class*>(v.o) : nullptr;
}

// --- traits and classes ---

void Machine::build_traits(Unit& unit, const std::vector<Trait>& traits, Traits& out, Class* owner, bool) {
  // Slot ids count from 1 after the inherited slots: with 3 inherited, id 2 lands at index 4. Id 0
  // takes the next free place. The slots already in out keep their indexes, which the base class's
  // code relies on.
  uint32_t base_count = static_cast<uint32_t>(out.slots.size());
  for (const Trait& t : traits) {
    const Unit::RtName& rn = unit.names[t.name];
    Namespace* ns = rn.ns.empty() ? public_ns_ : rn.ns[0];
    Binding& b = out.add(rn.local, ns);
    switch (t.kind) {
      case kTraitSlot: case kTraitConst: case kTraitClass: {
        uint32_t idx = t.slot_id ? base_count + t.slot_id - 1 : static_cast<uint32_t>(out.slots.size());
        if (idx >= out.slots.size()) out.slots.resize(idx + 1);
        b.kind = t.kind == kTraitConst ? BindKind::Const : BindKind::Slot;
        b.slot = idx;
        SlotInfo& si = out.slots[idx];
        si.unit = &unit;
        // A class slot starts null; the class itself is made later by new_class.
        if (t.kind == kTraitClass) {
          si.type = kTypeObject;
          si.init = Value::null();
          break;
        }
        si.type_name = t.type_name;
        si.type = type_code(unit, t.type_name);
        // A value index of 0 means no default was written, so the type decides: 0 for int and
        // uint, NaN for Number, false for Boolean, null for strings and objects, undefined for
        // untyped slots.
        if (t.vindex) si.init = default_value(unit, t.vkind, t.vindex);
        else switch (si.type) {
          case kTypeInt: case kTypeUint: si.init = Value::integer(0); break;
          case kTypeNumber: si.init = Value::number(NAN); break;
          case kTypeBoolean: si.init = Value::boolean(false); break;
          case kTypeString: case kTypeObject: si.init = Value::null(); break;
          default: si.init = Value();
        }
        // A written default can be stored in another form, such as an integer constant for a
        // Number slot, so it is converted to the slot's own type.
        if (si.type != kTypeAny && si.type != kTypeObject) si.init = coerce(si.init, si.type);
        break;
      }
      case kTraitMethod: case kTraitFunction:
        b.kind = BindKind::Method;
        b.method = &unit.methods[t.index];
        b.slot = t.slot_id;
        b.getter = b.setter = nullptr;
        b.method->owner = owner;
        // An unnamed method takes its trait's name, which stack_trace then shows in place of
        // "<anonymous>".
        if (!b.method->name || b.method->name->text().empty()) b.method->name = rn.local;
        break;
      case kTraitGetter: case kTraitSetter:
        // Getter and setter arrive as separate traits. Pointers are cleared just when the binding
        // wasn't an accessor yet, so a class that overrides one half keeps the other half it
        // inherited.
        if (b.kind != BindKind::Accessor) { b.getter = b.setter = nullptr; }
        b.kind = BindKind::Accessor;
        (t.kind == kTraitGetter ? b.getter : b.setter) = &unit.methods[t.index];
        unit.methods[t.index].owner = owner;
        break;
    }
  }
}

// The base must be complete, since its traits are copied, not linked. The order matters: inherited
// bindings, own traits, interface aliases, method scopes, prototype, and last the static
// initialiser, which may already use all of these. If that throws, the class is still returned
// with thrown_ set.
Class* Machine::new_class(Unit& unit, uint32_t index, Class* base, Scope* scope) {
  const InstanceInfo& inst = unit.abc->instances[index];
  const ClassInfo& ci = unit.abc->classes[index];
  Class* c = alloc<Class>();
  c->otype = OType::Class;
  c->cls = builtin(Builtin::Class);
  const Unit::RtName& rn = unit.names[inst.name];
  c->name = rn.local;
  c->ns = rn.ns.empty() ? public_ns_ : rn.ns[0];
  c->base = base;
  c->is_interface = inst.flags & kClassInterface;
  // An unsealed class takes extra properties unless it extends a builtin, other than Object, whose
  // instances don't. A sealed script base doesn't stop its subclass from being dynamic.
  c->dynamic_instances = !(inst.flags & kClassSealed) && (!base || base->dynamic_instances || base->builtin == 0 || base->builtin == static_cast<int>(Builtin::Object));
  if (inst.flags & kClassSealed) c->dynamic_instances = false;
  if (base) {
    c->alloc = base->alloc;
    c->itraits = std::make_unique<Traits>(*base->itraits);
  } else {
    c->itraits = std::make_unique<Traits>();
  }
  Traits* class_traits = builtin(Builtin::Class)->itraits.get();
  // The class object has the members of Class itself, with its static members added to this copy
  // below.
  c->ctraits = std::make_unique<Traits>(*class_traits);
  c->traits = c->ctraits.get();
  c->sealed = false;
  c->proto = builtin(Builtin::Class)->prototype;
  Scope* cs = alloc<Scope>();
  cs->parent = scope;
  cs->value = Value::object(c);
  c->scope = cs;
  // Protected members of the base are visible under this class's protected namespace.
  if (base && inst.protected_ns && base->itraits) {
    Namespace* mine = unit.namespaces[inst.protected_ns];
    // Gathered first and added afterwards, because adding names while walking the same table could
    // upset the walk.
    std::vector<std::pair<Str*, Binding>> extra;
    for (auto& [name, list] : c->itraits->names)
      for (const Binding& b : list)
        if (b.ns->kind == kNsProtected && b.ns != mine) extra.emplace_back(name, b);
    for (auto& [name, b] : extra) {
      Binding& nb = c->itraits->add(name, mine);
      // The assignment would overwrite the namespace with the base's, so the new one is saved and
      // put back.
      Namespace* keep = nb.ns;
      nb = b;
      nb.ns = keep;
    }
  }
  build_traits(unit, inst.traits, *c->itraits, c, false);
  build_traits(unit, ci.traits, *c->ctraits, c, true);
  for (uint32_t mn : inst.interfaces) {
    // An interface that can't be found is skipped, so the class loads but fails type tests against
    // it.
    Class* i = resolve_class(unit, mn);
    if (i) c->interfaces.push_back(i);
  }
  // An interface's methods answer under the interface's namespace too, bound
  // to this class's public method (overrides included).
  std::vector<Class*> todo;
  // Interfaces of the base classes are gone through again, because the aliases copied from the
  // base still point at its methods, and this class may have overridden them.
  for (Class* k = c; k; k = k->base) todo.insert(todo.end(), k->interfaces.begin(), k->interfaces.end());
  while (!todo.empty()) {
    Class* k = todo.back();
    todo.pop_back();
    for (Class* sup : k->interfaces) todo.push_back(sup);
    for (auto& [name, list] : k->itraits->names)
      for (const Binding& ib : list) {
        if (ib.ns == public_ns_) continue;
        const Binding* pub = c->itraits->find_local(name, public_ns_);
        if (!pub) continue;
        // Copied by value before the add, which may move the list that pub points into.
        Binding copy = *pub;
        copy.ns = ib.ns;
        c->itraits->add(name, ib.ns) = copy;
      }
  }
  // Static methods and the class initialiser see the scope newclass saw;
  // instance methods see the class object above it too.
  for (auto* t : {c->itraits.get(), c->ctraits.get()})
    for (auto& [name, list] : t->names)
      for (Binding& b : list)
        for (Method* m : {b.method, b.getter, b.setter})
          if (m && m->owner == c) m->scope = t == c->itraits.get() ? cs : scope;
  // The instance initialiser isn't a trait, so the loop above doesn't reach it and its scope is
  // set by hand.
  c->iinit = &unit.methods[inst.iinit];
  c->iinit->owner = c;
  c->iinit->scope = cs;
  c->slots.resize(c->ctraits->slots.size());
  for (size_t i = 0; i < c->slots.size(); ++i) c->slots[i] = c->ctraits->slots[i].init;
  Object* proto = new_object();
  proto->proto = base ? base->prototype : builtin(Builtin::Object)->prototype;
  proto->dyn.set(n.constructor, Value::object(c));
  // Hides constructor from enumeration. This relies on the entry just set being the last one,
  // which holds because the object is new.
  proto->dyn.entries.back().enumerable = false;
  c->prototype = proto;
  // Recorded before the static initialiser runs, so code it calls can already find the class by
  // index.
  if (index < unit.classes.size()) unit.classes[index] = c;
  Method* cinit = &unit.methods[ci.cinit];
  cinit->owner = c;
  invoke(cinit, scope, Value::object(c), nullptr, 0);
  return c;
}

// --- scripts ---

Object* Machine::script_global(Unit& unit, uint32_t index) {
  Unit::Script& s = unit.scripts[index];
  // The global is a plain object whose traits are replaced by the script's own. The unit owns
  // those traits, and the object keeps a raw pointer.
  Object* g = new_object();
  auto traits = std::make_unique<Traits>();
  build_traits(unit, unit.abc->scripts[index].traits, *traits, nullptr, false);
  g->traits = traits.get();
  unit.script_traits.push_back(std::move(traits));
  g->slots.resize(g->traits->slots.size());
  for (size_t i = 0; i < g->slots.size(); ++i) g->slots[i] = g->traits->slots[i].init;
  s.global = g;
  s.scope = alloc<Scope>();
  s.scope->value = Value::object(g);
  for (auto& [name, list] : g->traits->names)
    for (Binding& b : list) {
      for (Method* m : {b.method, b.getter, b.setter})
        if (m) m->scope = s.scope;
      // Registers the name without running anything: find_global starts the script the first time
      // one of its names is asked for.
      globals_[name].push_back(GlobalEntry{b.ns, g, &unit, index});
    }
  return g;
}

bool Machine::run_script(Unit& unit, uint32_t index) {
  Unit::Script& s = unit.scripts[index];
  if (s.started) return true;
  // Set before the call, so the script's own lookups of its names don't start it again. A script
  // that threw isn't retried either, and later calls return true.
  s.started = true;
  Method* init = &unit.methods[unit.abc->scripts[index].init];
  init->scope = nullptr;
  invoke(init, s.scope, Value::object(s.global), nullptr, 0);
  return !thrown_;
}

bool Machine::load_abc(const uint8_t* data, size_t size, std::string& error, bool lazy) {
  AbcResult r = parse_abc(data, size);
  // Tells the two failures apart: a block that could not be parsed, and one that loaded but whose
  // entry script threw. Both return false with a text in error.
  last_load_refused_ = !r.abc;
  if (!r.abc) {
    error = r.error;
    return false;
  }
  auto unit = std::make_unique<Unit>();
  Unit& u = *unit;
  u.abc = std::move(r.abc);
  const AbcFile& abc = *u.abc;
  for (const std::string& s : abc.strings) u.strings.push_back(intern(utf8_to_utf16(s)));
  // Entry 0 of the pool is implied by the format and here means the public namespace, so the loop
  // starts at 1.
  u.namespaces.push_back(public_ns_);
  for (size_t i = 1; i < abc.namespaces.size(); ++i) {
    const NamespaceInfo& ni = abc.namespaces[i];
    // Namespaces are compared by pointer. Each private one gets its own object, so equal names in
    // two blocks don't match, while other kinds go through ns().
    if (ni.kind == kNsPrivate) {
      ns_store_.push_back(std::make_unique<Namespace>());
      Namespace* p = ns_store_.back().get();
      p->kind = kNsPrivate;
      p->uri = u.strings[ni.name];
      u.namespaces.push_back(p);
    } else {
      u.namespaces.push_back(ns(ni.kind, u.strings[ni.name]));
    }
  }
  u.names.resize(abc.multinames.size());
  for (size_t i = 1; i < abc.multinames.size(); ++i) {
    const MultinameInfo& mi = abc.multinames[i];
    Unit::RtName& rn = u.names[i];
    rn.kind = mi.kind;
    rn.attribute = mi.is_attribute();
    rn.local = mi.name ? u.strings[mi.name] : nullptr;
    // The kinds that take their namespace at run time leave the list empty; make_name fills it in
    // then.
    switch (mi.kind) {
      case kQName: case kQNameA:
        rn.ns.push_back(u.namespaces[mi.ns]);
        break;
      case kMultiname: case kMultinameA: case kMultinameL: case kMultinameLA:
        for (uint32_t k : abc.ns_sets[mi.ns]) rn.ns.push_back(u.namespaces[k]);
        break;
      default:
        break;
    }
  }
  // A type name reads as its generic's name (Vector); the generic may come
  // later in the pool, or be a type name itself (the loader refused cycles).
  for (size_t i = 1; i < abc.multinames.size(); ++i) {
    if (abc.multinames[i].kind != kTypeName) continue;
    uint32_t base = abc.multinames[i].base;
    while (abc.multinames[base].kind == kTypeName) base = abc.multinames[base].base;
    u.names[i].local = u.names[base].local;
    u.names[i].ns = u.names[base].ns;
  }
  // Sized once here: traits, functions and classes keep pointers into this vector, so it must not
  // grow afterwards.
  u.methods.resize(abc.methods.size());
  for (size_t i = 0; i < abc.methods.size(); ++i) {
    Method& m = u.methods[i];
    m.unit = &u;
    m.index = static_cast<uint32_t>(i);
    m.info = &abc.methods[i];
    // A method without a body, as interfaces declare, keeps a null pointer, and invoke throws if
    // it is called.
    m.body = m.info->body >= 0 ? &abc.bodies[m.info->body] : nullptr;
    m.name = u.strings[m.info->name];
    for (uint32_t t : m.info->param_types) m.param_codes.push_back(type_code(u, t));
    m.return_code = type_code(u, m.info->return_type);
  }
  u.classes.assign(abc.instances.size(), nullptr);
  u.scripts.resize(abc.scripts.size());
  // Stored before the globals are registered, because their entries point at the unit. Moving the
  // unique_ptr doesn't move the Unit, so u stays valid.
  units_.push_back(std::move(unit));
  // Each script's names are registered before any script runs, so the entry script can use what
  // the others define.
  for (uint32_t i = 0; i < abc.scripts.size(); ++i) script_global(u, i);
  // A lazy block's entry script waits, like the others, until one of its
  // names is needed: blocks loaded after it may define what it uses.
  if (lazy) return true;
  // The last script in a block is its entry point. An exception it leaves goes into error rather
  // than to the host's handler, and the block stays loaded.
  if (enter_from_host()) run_script(u, static_cast<uint32_t>(abc.scripts.size() - 1));
  bool failed = thrown_;
  if (failed) error = "uncaught " + error_text(take_exception());
  leave_to_host();
  return !failed;
}

// --- timers (setTimeout, setInterval, Timer) ---

uint32_t Machine::add_timer(double delay, bool repeat, Value fn, std::vector<Value> args) {
  // Written this way round so that NaN, for which every comparison is false, becomes 0 just like a
  // negative delay.
  if (!(delay >= 0)) delay = 0;
  uint32_t id = next_timer_++;
  timers_.push_back(Timer{id, now_ms() + delay, delay, repeat, fn, std::move(args)});
  return id;
}

void Machine::clear_timer(uint32_t id) {
  for (size_t i = 0; i < timers_.size(); ++i)
    if (timers_[i].id == id) {
      // Erasing keeps the others in order, which is the order run_timers fires them in. An unknown
      // or already finished id does nothing.
      timers_.erase(timers_.begin() + static_cast<long>(i));
      return;
    }
}

void Machine::run_timers(double now) {
  // Ids are collected first because callbacks may add or clear timers. One added during this pass
  // waits for the next, even with no delay.
  std::vector<uint32_t> due;
  for (const Timer& t : timers_)
    if (t.due <= now) due.push_back(t.id);
  for (uint32_t id : due) {
    size_t i = 0;
    while (i < timers_.size() && timers_[i].id != id) ++i;
    if (i == timers_.size()) continue;  // cleared by an earlier callback
    // A copy, since the entry may be erased below and the callback may make the vector move.
    // Rescheduling comes before the call, so a repeating timer can clear itself. With due 100,
    // interval 10 and now 150, the next due time is 150, not 110.
    Timer t = timers_[i];
    if (t.repeat) {
      // An interval shorter than a frame fires once per frame, not in a burst.
      timers_[i].due = std::max(t.due + std::max(t.interval, 1.0), now);
    } else {
      timers_.erase(timers_.begin() + static_cast<long>(i));
    }
    // The callee holds its function and arguments from here on.
    allow_collection_in_next_call();
    // Exceptions are reported inside, so one failing callback normally doesn't stop the rest. The
    // null `this` becomes the global object in call().
    call_from_host(t.fn, Value::null(), t.args.data(), static_cast<uint32_t>(t.args.size()));
  }
}

}  // namespace brelvin::avm2
