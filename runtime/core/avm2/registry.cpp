// How built-in classes and global functions are declared.
#include "machine.h"

namespace brelvin::avm2 {

namespace {

// The last resort for a class that has neither its own allocator nor a base to inherit one from.
Object* alloc_plain(Machine& m, Class*) { return m.alloc<Object>(); }

}  // namespace

// Creates the class object, its prototype and its global binding. The base's instance traits are
// copied, not linked, so the base must have all its members declared before a subclass is defined.
Class* Machine::define_class(std::string_view package, std::string_view name, Class* base,
                             Object* (*alloc_fn)(Machine&, Class*)) {
  Class* c = alloc<Class>();
  c->otype = OType::Class;
  c->cls = builtin(Builtin::Class);
  c->name = intern(name);
  add_root(c->name);
  c->ns = ns(kNsPackage, intern(package));
  c->base = base;
  c->itraits = base ? std::make_unique<Traits>(*base->itraits) : std::make_unique<Traits>();
  // Class itself may not be registered yet when the first classes are defined, hence the null
  // checks here.
  Class* class_class = builtin(Builtin::Class);
  c->ctraits = class_class ? std::make_unique<Traits>(*class_class->itraits) : std::make_unique<Traits>();
  c->traits = c->ctraits.get();
  c->proto = class_class ? class_class->prototype : nullptr;
  Object* proto = alloc<Object>();
  proto->cls = builtin(Builtin::Object);
  proto->traits = proto->cls ? proto->cls->itraits.get() : nullptr;
  proto->proto = base ? base->prototype : nullptr;
  c->prototype = proto;
  proto->dyn.set(n.constructor, Value::object(c));
  // Hides constructor from for-in loops. The prototype is new, so the entry just set is the last
  // one.
  proto->dyn.entries.back().enumerable = false;
  // Inheriting the base's allocator gives subclasses of a native class the same C++ object layout,
  // which the native methods cast to.
  c->alloc = alloc_fn ? alloc_fn : base ? base->alloc : alloc_plain;
  c->scope = nullptr;
  Binding& b = builtin_traits_->add(c->name, c->ns);
  b.kind = BindKind::Const;
  // The index is taken before both lists grow. builtin_traits_ and builtin_global_ must each gain
  // one slot per class or constant, or later bindings would read the wrong value.
  b.slot = static_cast<uint32_t>(builtin_traits_->slots.size());
  builtin_traits_->slots.push_back(SlotInfo{});
  builtin_traits_->slots.back().type = kTypeObject;
  builtin_global_->slots.push_back(Value::object(c));
  globals_[c->name].push_back(GlobalEntry{c->ns, builtin_global_, nullptr, 0});
  return c;
}

void Machine::method(Class* c, std::string_view name, NativeFn fn, int32_t data) {
  Method* m = native_method(fn, name, data);
  m->owner = c;
  Binding& b = c->itraits->add(m->name, public_ns_);
  b.kind = BindKind::Method;
  b.method = m;
}

// Declares the method twice: as a trait in the AS3 namespace and as a function on the prototype. A
// plain public name misses the trait and finds the prototype's function, which script can replace,
// while AS3-qualified calls keep the native one.
void Machine::proto_method(Class* c, std::string_view name, NativeFn fn, int32_t data) {
  Method* m = native_method(fn, name, data);
  m->owner = c;
  Binding& b = c->itraits->add(m->name, as3_ns_);
  b.kind = BindKind::Method;
  b.method = m;
  c->prototype->dyn.set(m->name, Value::object(new_function(m, nullptr)));
  // Assumes the name was not on the prototype before, so that the last entry is the one just set.
  c->prototype->dyn.entries.back().enumerable = false;
}

// Either function may be null: without a setter, set_property reports a read-only property, and
// without a getter, get_binding reports a write-only one. data is handed to both natives.
void Machine::accessor(Class* c, std::string_view name, NativeFn get, NativeFn set, int32_t data) {
  Str* key = intern(name);
  add_root(key);
  Binding& b = c->itraits->add(key, public_ns_);
  b.kind = BindKind::Accessor;
  b.getter = get ? native_method(get, name, data) : nullptr;
  b.setter = set ? native_method(set, name, data) : nullptr;
}

void Machine::static_method(Class* c, std::string_view name, NativeFn fn, int32_t data) {
  Method* m = native_method(fn, name, data);
  m->owner = c;
  // The language's own classes (String, Date …) also answer in the AS3
  // namespace, where compilers that bind early call them
  // (String.AS3::fromCharCode).
  for (Namespace* ns : {public_ns_, c->ns == public_ns_ ? as3_ns_ : nullptr}) {
    if (!ns) continue;
    Binding& b = c->ctraits->add(m->name, ns);
    b.kind = BindKind::Method;
    b.method = m;
  }
}

// Like accessor(), but on the class's own traits, so the property is found on the class object and
// not on its instances.
void Machine::static_accessor(Class* c, std::string_view name, NativeFn get, NativeFn set, int32_t data) {
  Str* key = intern(name);
  add_root(key);
  Binding& b = c->ctraits->add(key, public_ns_);
  b.kind = BindKind::Accessor;
  b.getter = get ? native_method(get, name, data) : nullptr;
  b.setter = set ? native_method(set, name, data) : nullptr;
}

// The value goes both into the slot's init and into the class object's live slots, where
// get_binding reads it. The two lists must keep the same length for the index to fit both.
void Machine::static_const(Class* c, std::string_view name, Value v) {
  Str* key = intern(name);
  add_root(key);
  Binding& b = c->ctraits->add(key, public_ns_);
  b.kind = BindKind::Const;
  b.slot = static_cast<uint32_t>(c->ctraits->slots.size());
  c->ctraits->slots.push_back(SlotInfo{});
  c->ctraits->slots.back().init = v;
  c->slots.push_back(v);
}

// Returns the slot index so that native code can reach the field without a lookup. type decides
// how set_property coerces later writes. Subclasses see the slot only if it is added before they
// are defined.
uint32_t Machine::instance_slot(Class* c, std::string_view name, Value init, uint8_t type) {
  Str* key = intern(name);
  add_root(key);
  Binding& b = c->itraits->add(key, public_ns_);
  b.kind = BindKind::Slot;
  b.slot = static_cast<uint32_t>(c->itraits->slots.size());
  c->itraits->slots.push_back(SlotInfo{});
  c->itraits->slots.back().init = init;
  c->itraits->slots.back().type = type;
  return b.slot;
}

// A function is bound as a method of the global traits and takes no slot. The globals_ entry
// records which object holds the name.
void Machine::global_function(std::string_view package, std::string_view name, NativeFn fn, int32_t data) {
  Method* m = native_method(fn, name, data);
  Namespace* ns1 = ns(kNsPackage, intern(package));
  Binding& b = builtin_traits_->add(m->name, ns1);
  b.kind = BindKind::Method;
  b.method = m;
  globals_[m->name].push_back(GlobalEntry{ns1, builtin_global_, nullptr, 0});
}

// Registers the value under its name in the global traits, the global object's slots and globals_.
// Traits and object slots grow together here, as in define_class.
void Machine::global_const(std::string_view package, std::string_view name, Value v) {
  Str* key = intern(name);
  add_root(key);
  Namespace* ns1 = ns(kNsPackage, intern(package));
  Binding& b = builtin_traits_->add(key, ns1);
  b.kind = BindKind::Const;
  b.slot = static_cast<uint32_t>(builtin_traits_->slots.size());
  builtin_traits_->slots.push_back(SlotInfo{});
  builtin_global_->slots.push_back(v);
  globals_[key].push_back(GlobalEntry{ns1, builtin_global_, nullptr, 0});
}

}  // namespace brelvin::avm2
