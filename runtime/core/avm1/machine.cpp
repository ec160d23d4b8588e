/*
 * Holds the value rules and the object model that scripts run on: conversions, comparisons,
 * property access, enumeration and construction. Property reads end in lookup and ordinary writes
 * in put, while define sets a property directly. Conversions, reads and writes can all run script
 * code through valueOf, getters, setters or watchers, so object state may change across them.
 * Script errors are not C++ exceptions: throw_value and abort set flags, and code that calls into
 * script has to test them afterwards. The values the machine itself holds stay alive across a
 * collection because trace_roots marks them.
 */
#include "avm1/machine.h"

#include <cmath>
#include <unordered_set>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {
// Prototype chains made by scripts can loop (a.__proto__ = b; b.__proto__ =
// a); lookups give up after this many links.
constexpr int kMaxChain = 256;
}  // namespace

// The machine points at the shared frame budget when the options give one and at its own
// otherwise. A random seed of 0 is replaced by 1, so the generator's state never starts at zero.
Machine::Machine(Options options)
    : options_(std::move(options)), started_(std::chrono::steady_clock::now()),
      budget_(options_.budget ? options_.budget : &own_budget_),
      random_state_(options_.random_seed ? options_.random_seed : 1) {
  heap_.set_min_threshold(options_.gc_threshold_bytes);
  // Made before install_builtins, because str() hands out this one object for empty text and needs
  // it to exist.
  empty_ = heap_.make<Str>(std::string());
  // The callback captures this, so the machine must stay at one address and the destructor has to
  // take the callback off again.
  root_id_ = heap_.add_roots([this](Tracer& t) { trace_roots(t); });
  install_builtins();
}

Machine::~Machine() { heap_.remove_roots(root_id_); }

// Marks what the machine holds. A new member that keeps a heap object needs a line here, or a
// collection may free the object while the machine still points at it.
void Machine::trace_roots(Tracer& t) {
  t.mark(empty_);
  t.mark(global);
  t.mark(root);
  // Walks Protos as if it were an array of Object*, so a prototype added there is marked without
  // further work. This holds only while every member of Protos is an Object*.
  Object** p = &protos.object;
  for (size_t i = 0; i < sizeof(Protos) / sizeof(Object*); ++i) t.mark(p[i]);
  for (Value& v : global_regs) v.trace(t);
  // This also covers the registers of DefineFunction2 functions, which lie on the operand stack
  // below their frame's operands.
  for (Value& v : stack) v.trace(t);
  thrown_.trace(t);
  // Follows the caller links, so suspended frames are marked as well as the running one.
  for (Frame* f = frame; f; f = f->caller) {
    t.mark(f->code);
    t.mark(f->scope);
    t.mark(f->self);
    t.mark(f->target);
    t.mark(f->original_target);
    t.mark(f->activation);
    t.mark(f->callee);
    t.mark(f->home);
    t.mark(f->arguments);
    t.mark(f->pool);
    f->result.trace(t);
    // A With or Try block keeps the scope to restore, and a finally part may hold a value still to
    // be thrown or returned. Neither need be reachable from anywhere else.
    for (auto& b : f->blocks) {
      t.mark(b.saved_scope);
      b.pending.trace(t);
    }
  }
  // Activations kept for reuse belong to no running frame, so the loop above does not reach them.
  for (Scope* s : spare_activations_) t.mark(s);
  // A waiting timer may hold the last reference to its function, receiver or arguments.
  for (Timer& timer : timers_) {
    timer.fn.trace(t);
    timer.self.trace(t);
    t.mark(timer.method);
    for (Value& v : timer.args) v.trace(t);
  }
}

// Does nothing while depth_ is above zero, since native code further up the C++ stack may then
// hold values in locals that trace_roots cannot mark.
void Machine::safe_point() {
  if (depth_ == 0) heap_.maybe_collect();
}

// --- reporting -------------------------------------------------------------

void Machine::report(std::string_view message) {
  if (options_.on_error) options_.on_error(message);
}

void Machine::trace_line(std::string_view line) {
  if (options_.on_trace) options_.on_trace(line);
}

// Only records the value. Control goes on normally, and callers find out through throwing().
void Machine::throw_value(const Value& v) {
  throwing_ = true;
  thrown_ = v;
}

// Clears the stored value along with the flag, so the machine does not keep a caught object alive.
Value Machine::take_thrown() {
  throwing_ = false;
  Value v = thrown_;
  thrown_ = Value();
  return v;
}

// Only the first reason is reported while the flag is set. Later limits hit as the block winds
// down stay quiet.
void Machine::abort(std::string_view why) {
  if (!aborted_) report(why);
  aborted_ = true;
}

// Needs options_.memory to be set, which loop_safe_point checks before calling. With unsafe_depth_
// at zero it collects first and lets the script go on if that brings use back to the cap or below.
// Otherwise no collection is tried and the block is stopped.
void Machine::out_of_memory() {
  MemoryBudget& memory = *options_.memory;
  if (unsafe_depth_ == 0) {
    heap_.collect();
    if (memory.used() <= memory.cap()) return;
  }
  memory.set_reached();
  // Shifting by 20 turns bytes into MiB: a cap of 67108864 bytes is reported as 64.
  abort("the movie reached its memory cap of " + std::to_string(memory.cap() >> 20) +
        " MiB; the running script was stopped");
}

// --- values ----------------------------------------------------------------

Str* Machine::str(std::string_view text) {
  if (text.empty()) return empty_;
  // Exactly 32 MiB still passes. Beyond that the block is stopped and the empty string returned,
  // so callers get a valid Str and not null.
  if (text.size() > kMaxStringBytes) {
    abort("a string grew past " + std::to_string(kMaxStringBytes >> 20) + " MB");
    return empty_;
  }
  heap_.note_allocation(text.size());
  return heap_.make<Str>(std::string(text));
}

// With one side empty the other Str itself is returned, without a copy. The size is tested before
// joining, so an oversized result is never allocated.
Str* Machine::concat(Str* a, Str* b) {
  if (a->text().empty()) return b;
  if (b->text().empty()) return a;
  if (a->text().size() + b->text().size() > kMaxStringBytes) {
    abort("a string grew past " + std::to_string(kMaxStringBytes >> 20) + " MB");
    return empty_;
  }
  std::string joined;
  joined.reserve(a->text().size() + b->text().size());
  joined += a->text();
  joined += b->text();
  heap_.note_allocation(joined.size());
  // The character counts of both parts add up, so the joined text need not be counted again.
  return heap_.make<Str>(std::move(joined), a->length() + b->length());
}

// Tries the object's default text, then valueOf and toString, and takes the first result that is
// not an object. If neither gives one, a fixed text is returned, so an object never comes back.
// After a throw or abort the result is undefined.
Value Machine::to_primitive(const Value& v, bool prefer_string, bool no_hint) {
  Object* o = v.as_object();
  if (!o) return v;
  std::string text;
  if (o->default_text(*this, text)) return this->text(text);
  const char* order[2] = {"valueOf", "toString"};
  // Dates convert to their text unless a number is asked for, as ECMA-262
  // has it ("" + new Date() is the date).
  bool is_date = o->primitive.is_number() && o->proto() == protos.date;
  // toString goes first when text is wanted, and for dates under + and ==. A date in to_number
  // passes neither flag and so starts with valueOf.
  if (prefer_string || (no_hint && is_date)) std::swap(order[0], order[1]);
  for (const char* name : order) {
    Value fn = get(o, name);
    if (Function* f = fn.is_object() && fn.o->cls() == Class::Function ? static_cast<Function*>(fn.o) : nullptr) {
      Value r = call(Value::object(f), v, nullptr, 0);
      // Leaves at once, so a valueOf that threw is not followed by a call to toString.
      if (throwing_ || aborted_) return Value();
      if (!r.is_object()) return r;
    }
  }
  if (o->cls() == Class::Function) return this->text("[type Function]");
  return this->text("[type Object]");
}

double Machine::to_number(const Value& v) {
  if (v.is_number()) return v.n;
  if (v.is_object()) {
    Value p = to_primitive(v);
    if (p.is_object()) return std::nan("");
    return primitive_to_number(p, version());
  }
  return primitive_to_number(v, version());
}

std::string Machine::to_string(const Value& v) {
  switch (v.kind) {
    // Undefined turns into empty text for movies below version 7, so "a" + undefined is "a" there
    // and "aundefined" from 7 on.
    case Kind::Undefined: return version() >= 7 ? "undefined" : "";
    case Kind::Null: return "null";
    case Kind::Boolean: return v.b ? "true" : "false";
    case Kind::Number: return number_to_string(v.n);
    case Kind::String: return v.s->text();
    case Kind::Object: {
      Value p = to_primitive(v, true);
      if (p.is_object()) return "[type Object]";
      return to_string(p);
    }
  }
  return {};
}

// Primitives get a new wrapper on each call, so a property put on one wrapper is not seen on the
// next. Undefined and null give a null pointer, which callers have to expect.
Object* Machine::to_object(const Value& v) {
  switch (v.kind) {
    case Kind::Object: return v.o;
    case Kind::String: {
      Object* o = new_object(protos.string);
      o->primitive = v;
      return o;
    }
    case Kind::Number: {
      Object* o = new_object(protos.number);
      o->primitive = v;
      return o;
    }
    case Kind::Boolean: {
      Object* o = new_object(protos.boolean);
      o->primitive = v;
      return o;
    }
    default: return nullptr;
  }
}

const char* Machine::type_of(const Value& v) {
  switch (v.kind) {
    case Kind::Undefined: return "undefined";
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Object:
      switch (v.o->cls()) {
        case Class::Function: return "function";
        case Class::Clip: return "movieclip";
        default: return "object";
      }
  }
  return "undefined";
}

// No conversion takes place. NaN differs from itself, strings match by content even when they are
// separate objects, and objects match by identity only.
bool Machine::strict_equals(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Undefined:
    case Kind::Null: return true;
    case Kind::Boolean: return a.b == b.b;
    case Kind::Number: return a.n == b.n;
    case Kind::String: return a.s == b.s || a.s->text() == b.s->text();
    case Kind::Object: return a.o == b.o;
  }
  return false;
}

// Each recursive step replaces a boolean by a number or an object by a primitive, so the recursion
// ends. For true == "1", true becomes 1, then "1" is read as 1 and the result is true. Null and
// undefined equal each other and nothing else, so null == 0 is false.
bool Machine::equals(const Value& a, const Value& b) {
  if (a.kind == b.kind) return strict_equals(a, b);
  if (a.is_nullish() && b.is_nullish()) return true;
  if (a.is_nullish() || b.is_nullish()) return false;
  if (a.is_number() && b.is_string()) return a.n == to_number(b);
  if (a.is_string() && b.is_number()) return to_number(a) == b.n;
  if (a.is_boolean()) return equals(Value::number(a.b ? 1 : 0), b);
  if (b.is_boolean()) return equals(a, Value::number(b.b ? 1 : 0));
  if (a.is_object() && !b.is_object()) {
    Value p = to_primitive(a, false, true);
    return !p.is_object() && equals(p, b);
  }
  if (b.is_object() && !a.is_object()) {
    Value p = to_primitive(b, false, true);
    return !p.is_object() && equals(a, p);
  }
  return false;
}

// Two strings compare byte by byte, so "10" < "9" is true, while 10 < "9" compares numbers and is
// false. The left operand is converted first, which shows when both have a valueOf with side
// effects.
Value Machine::less_than(const Value& a, const Value& b) {
  Value pa = to_primitive(a), pb = to_primitive(b);
  if (pa.is_string() && pb.is_string()) return Value::boolean(pa.s->text() < pb.s->text());
  double x = to_number(pa), y = to_number(pb);
  if (std::isnan(x) || std::isnan(y)) return Value();
  return Value::boolean(x < y);
}

// Compares ctor.prototype with each link of the prototype chain, and the constructor itself with
// the interfaces listed on those links.
bool Machine::instance_of(const Value& v, const Value& ctor) {
  Object* o = v.as_object();
  Object* c = ctor.as_object();
  if (!o || !c) return false;
  Value pv = get(c, "prototype");
  Object* proto = pv.as_object();
  if (!proto) return false;
  int n = 0;
  for (Object* p = o->proto(); p && n < kMaxChain; p = p->proto(), ++n) {
    if (p == proto) return true;
    for (Object* iface : p->interfaces) {
      if (iface == c) return true;
      // An interface may itself extend others.
      Value ip = get(iface, "prototype");
      // Interfaces that an interface extends are listed on its prototype object, so they are
      // compared here as well.
      if (Object* ipo = ip.as_object()) {
        for (Object* base : ipo->interfaces)
          if (base == c) return true;
      }
    }
  }
  return false;
}

// --- objects ----------------------------------------------------------------

Object* Machine::new_object() { return new_object(protos.object); }

Object* Machine::new_object(Object* proto) { return heap_.make<Object>(proto); }

Array* Machine::new_array() { return heap_.make<Array>(protos.array); }

// With a construct function, Machine::construct lets it make the object. Without one, a plain
// object is made and fn is called on it.
Function* Machine::new_native(NativeFn fn, NativeFn construct) {
  Function* f = heap_.make<Function>(protos.function);
  f->native = fn;
  f->construct = construct;
  return f;
}

// Gives every script function its own prototype object that points back through constructor, so it
// can serve as a class at once. Both links are hidden from enumeration.
Function* Machine::new_script_function(Code* code, uint32_t def, Scope* scope, Pool* pool,
                                       Object* target) {
  Function* f = heap_.make<Function>(protos.function);
  f->code = code;
  f->def = def;
  f->scope = scope;
  f->pool = pool;
  f->target = target;
  f->name = code->literals[code->functions[def].name];
  Object* proto = new_object();
  define(proto, "constructor", Value::object(f), kDontEnum);
  define(f, "prototype", Value::object(proto), kDontEnum);
  return f;
}

Value Machine::get(Object* obj, const Name& name) { return get(obj, name, obj, nullptr); }

Value Machine::get(Object* obj, const Name& name, Object* receiver, Object** holder) {
  Value out;
  lookup(obj, name, out, receiver, holder);
  return out;
}

// At each link computed names come before stored ones. An accessor without a getter counts as
// found and reads as undefined. Getters run with the receiver as this, not the prototype they were
// found on. The holder stays null for __proto__ and for a string's length.
bool Machine::lookup(Object* obj, const Name& name, Value& out, Object* receiver,
                     Object** holder) {
  if (holder) *holder = nullptr;
  out = Value();
  if (!obj) return false;
  if (name.text == "__proto__") {
    out = Value::object(obj->proto());
    return true;
  }
  if (obj->primitive.is_string() && name.text == "length") {
    out = Value::number(double(obj->primitive.s->length()));
    return true;
  }
  int n = 0;
  for (Object* o = obj; o && n < kMaxChain; o = o->proto(), ++n) {
    if (o->computed && o->get_special(*this, name.text, out)) {
      if (holder) *holder = o;
      return true;
    }
    if (Property* p = o->props().find(name, fold_case())) {
      if (holder) *holder = o;
      if (!p->is_accessor()) {
        out = p->value;
      } else if (p->getter) {
        Function* getter = p->getter;
        out = call(Value::object(getter), Value::object(receiver ? receiver : obj), nullptr, 0);
      }
      return true;
    }
    // Asked only of the starting object, after its stored properties and before its prototypes: a
    // stored property hides a late name, and a late name hides an inherited one.
    if (o == obj && o->computed && o->get_late(*this, name.text, out)) {
      if (holder) *holder = o;
      return true;
    }
  }
  return false;
}

// Reads on primitives go straight to the matching prototype and make no wrapper. Undefined and
// null give undefined, not an error.
Value Machine::get_value(const Value& base, const Name& name) {
  if (Object* o = base.as_object()) return get(o, name);
  if (base.is_string()) {
    if (name.text == "length") return Value::number(double(base.s->length()));
    return get(protos.string, name, protos.string, nullptr);
  }
  if (base.is_number()) return get(protos.number, name);
  if (base.is_boolean()) return get(protos.boolean, name);
  return Value();
}

// Follows the same order as lookup but runs no getter: an accessor counts as present by its entry
// alone.
bool Machine::has_property(Object* obj, const Name& name) {
  if (!obj) return false;
  if (name.text == "__proto__") return true;
  int n = 0;
  for (Object* o = obj; o && n < kMaxChain; o = o->proto(), ++n) {
    Value out;
    if ((o->computed && o->get_special(*this, name.text, out)) || o->props().find(name, fold_case()))
      return true;
    if (o == obj && o->get_late(*this, name.text, out)) return true;
  }
  return false;
}

// Runs the first matching watch that is not already active, and passes its result back through v
// as the value to write. The active mark lets a callback assign the watched property itself
// without calling itself again.
void Machine::on_watch(Object* obj, Property* p, const Name& name, Value& v) {
  for (size_t i = 0; i < obj->watches.size(); ++i) {
    Object::Watch& w = obj->watches[i];
    if (w.active || !same_property_name(w.name->view(), name.text, fold_case())) continue;
    // An accessor's old value is passed as undefined, so its getter is not run for the watcher.
    Value old = p && !p->is_accessor() ? p->value : Value();
    Value args[4] = {Value::string(w.name), old, v, w.data};
    w.active = true;
    // Copied out, because the callback may change the watches vector and leave w dangling.
    Value cb = w.callback;
    Value result = call(cb, Value::object(obj), args, 4);
    // The callback may have removed watches, this one included.
    for (Object::Watch& x : obj->watches)
      if (same_property_name(x.name->view(), name.text, fold_case())) x.active = false;
    v = result;
    return;
  }
}

// The write passes the watchers, then computed properties, then an own property, then an accessor
// on a prototype. Only when none of these takes it is a new property added to the object.
void Machine::put(Object* obj, const Name& name, const Value& value) {
  if (!obj) return;
  if (name.text == "__proto__") {
    // Values other than an object or null leave the prototype as it was.
    if (value.is_object()) obj->set_proto(value.o);
    else if (value.is_null()) obj->set_proto(nullptr);
    return;
  }
  Value v = value;
  Property* p = obj->props().find(name, fold_case());
  if (!obj->watches.empty()) {
    on_watch(obj, p, name, v);
    // The callback may have added or removed properties, so the pointer found earlier can no
    // longer be used.
    p = obj->props().find(name, fold_case());
  }
  if (obj->computed && obj->set_special(*this, name.text, v)) return;
  if (p) {
    if (p->is_accessor()) {
      // Without a setter the write is dropped silently, just like a write to a read-only property
      // below.
      if (p->setter) call(Value::object(p->setter), Value::object(obj), &v, 1);
      return;
    }
    if (!(p->flags & kReadOnly)) p->value = v;
    return;
  }
  // An accessor on a prototype handles the write for every instance.
  int n = 0;
  for (Object* o = obj->proto(); o && n < kMaxChain; o = o->proto(), ++n) {
    Property* q = o->props().find(name, fold_case());
    if (!q) continue;
    if (q->is_accessor()) {
      if (q->setter) call(Value::object(q->setter), Value::object(obj), &v, 1);
      return;
    }
    // The nearest property of that name decides. A plain one ends the search, and the new own
    // property then hides it.
    break;
  }
  Property& added = obj->props().add(name.str ? name.str : str(name.text));
  added.value = v;
  heap_.note_allocation(sizeof(Property));
}

// Removes own properties only, so an inherited property of the same name shows through afterwards.
// False means nothing was removed.
bool Machine::remove(Object* obj, const Name& name) {
  if (!obj) return false;
  if (obj->delete_special(*this, name.text)) return true;
  Property* p = obj->props().find(name, fold_case());
  if (!p || (p->flags & kDontDelete)) return false;
  return obj->props().remove(name, fold_case());
}

// Overwrites an own property whatever it was, read-only or accessor included, and replaces its
// flags. put would leave a read-only value alone.
void Machine::define(Object* obj, const Name& name, const Value& v, uint8_t flags) {
  Property* p = obj->props().find(name, fold_case());
  if (!p) p = &obj->props().add(name.str ? name.str : str(name.text));
  p->value = v;
  p->getter = p->setter = nullptr;
  p->flags = flags;
}

void Machine::define_native(Object* obj, std::string_view name, NativeFn fn, uint8_t flags) {
  define(obj, name, Value::object(new_native(fn)), flags);
}

void Machine::enumerate(Object* obj, std::vector<Str*>& out) {
  // Names already met (shown or hidden), so a prototype's copy of a name is
  // not listed again. A set, since arrays bring one name per element.
  std::unordered_set<std::string> seen;
  // Below version 7 names differing only in ASCII case count as one, so "Foo" on an object hides
  // "foo" on its prototype.
  auto key = [&](Str* s) {
    std::string k = s->text();
    if (fold_case())
      for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return k;
  };
  int n = 0;
  for (Object* o = obj; o && n < kMaxChain; o = o->proto(), ++n) {
    std::vector<Str*> specials;
    if (o->computed) o->special_keys(*this, specials);
    auto& entries = o->props().entries();
    // Entries are read from the back to list the newest first. An object with x then y, whose
    // prototype has x then z, gives y, x, z.
    for (size_t i = entries.size(); i-- > 0;) {
      bool fresh = seen.insert(key(entries[i].name)).second;
      if (fresh && !(entries[i].flags & kDontEnum)) out.push_back(entries[i].name);
    }
    for (Str* s : specials)
      if (seen.insert(key(s)).second) out.push_back(s);
  }
}

// --- calls -------------------------------------------------------------------

bool Machine::call_method(Object* obj, std::string_view name, const Value* args, int argc,
                          Value* result) {
  // True says that a function was found and called, even if it threw, so callers still have to
  // check throwing(). The result is left untouched when no function is found.
  if (!obj) return false;
  Object* holder = nullptr;
  Value fn = get(obj, name, obj, &holder);
  if (!fn.is_object() || fn.o->cls() != Class::Function) return false;
  // The holder goes along as the callee's home, the prototype its method was found on.
  Value r = call(fn, Value::object(obj), args, argc, holder);
  if (result) *result = r;
  return true;
}

Value Machine::construct(const Value& ctor, const Value* args, int argc) {
  Function* f = ctor.is_object() && ctor.o->cls() == Class::Function ? static_cast<Function*>(ctor.o)
                                                                       : nullptr;
  // The mark belongs to the constructor call alone. It is taken off first, because reading
  // prototype may run a getter whose call would otherwise use it up, and is put back just before
  // the script constructor runs.
  bool safe = next_call_safe_;
  next_call_safe_ = false;
  if (!f) return Value();
  Value proto_v = get(f, "prototype");
  Object* proto = proto_v.as_object();
  if (f->construct) {
    Value made = f->construct(*this, Value(), args, argc);
    if (Object* o = made.as_object()) {
      // The native constructor chose its own prototype. It is replaced by the one the function has
      // now, which a script may have changed.
      if (proto) o->set_proto(proto);
      define(o, "__constructor__", ctor, kDontEnum);
    }
    return made;
  }
  Object* obj = new_object(proto);
  define(obj, "__constructor__", ctor, kDontEnum);
  if (version() < 6) define(obj, "constructor", ctor, kDontEnum);
  next_call_safe_ = safe;
  // The constructor's return value is ignored: the new object is the result in any case. The
  // prototype is passed as home.
  call(ctor, Value::object(obj), args, argc, proto);
  return Value::object(obj);
}

}  // namespace brelvin::avm1
