// Object, Function, ASSetPropFlags and AsBroadcaster.
#include <cmath>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

// A true result is what permits the static_cast to Function* in object_add_property.
bool is_function(const Value& v) { return v.is_object() && v.o->cls() == Class::Function; }

// Null for anything but an array, so callers test the result instead of the class. The cast relies
// on the class tag checked just before it.
Array* as_array(const Value& v) {
  return v.is_object() && v.o->cls() == Class::Array ? static_cast<Array*>(v.o) : nullptr;
}

// Lets the methods of Number and Boolean accept a wrapper object and a bare value alike: the
// wrapper yields its primitive field, a value yields itself.
Value self_primitive(Machine& m, const Value& self) {
  if (Object* o = self.as_object()) return o->primitive;
  return self;
}

// Links constructor and prototype in both directions, then publishes the constructor under name in
// where. All three links are hidden from enumeration, and "prototype" also carries kDontDelete.
// The constructor is returned so that callers can add static members, as registerClass on Object.
Function* define_class(Machine& m, Object* where, std::string_view name, NativeFn call,
                       NativeFn construct, Object* proto) {
  Function* ctor = m.new_native(call, construct);
  m.define(ctor, "prototype", Value::object(proto), kDontEnum | kDontDelete);
  m.define(proto, "constructor", Value::object(ctor), kDontEnum);
  m.define(where, name, Value::object(ctor), kDontEnum);
  return ctor;
}

namespace {

// Null, undefined or no argument gives a fresh object; other values go through to_object.
// object_construct shares this path, so new Object(x) behaves like Object(x).
Value object_call(Machine& m, Value, const Value* args, int argc) {
  const Value& v = arg(args, argc, 0);
  if (v.is_nullish()) return Value::object(m.new_object());
  return Value::object(m.to_object(v));
}

Value object_construct(Machine& m, Value, const Value* args, int argc) {
  return object_call(m, Value(), args, argc);
}

// Looks only at the class tag, so arrays that reach this method also read "[object Object]".
Value object_to_string(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  if (o && o->cls() == Class::Function) return m.text("[type Function]");
  return m.text("[object Object]");
}

// An object with a primitive, such as a Number wrapper, gives that primitive; others give
// themselves.
Value object_value_of(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  if (o && !o->primitive.is_undefined()) return o->primitive;
  return self;
}

// Looks at stored properties first, then asks get_special for those the object computes, such as
// "time" on a NetStream. The prototype chain is not searched, and the value put in out is dropped.
Value object_has_own(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value::boolean(false);
  Str* name = m.to_str(arg(args, argc, 0));
  Value out;
  bool found = o->props().find(name->view(), m.fold_case()) != nullptr ||
               o->get_special(m, name->view(), out);
  return Value::boolean(found);
}

// Consults stored properties only, so a name that is absent or merely computed gives false.
Value object_is_enumerable(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value::boolean(false);
  Property* p = o->props().find(m.to_str(arg(args, argc, 0))->view(), m.fold_case());
  return Value::boolean(p && !(p->flags & kDontEnum));
}

Value object_is_prototype_of(Machine& m, Value self, const Value* args, int argc) {
  Object* proto = self.as_object();
  Object* o = arg(args, argc, 0).as_object();
  // The walk begins at the argument's prototype, so an object is not its own prototype. The limit
  // of 256 steps ends it even if the chain loops.
  for (int n = 0; o && n < 256; ++n) {
    o = o->proto();
    if (o == proto) return Value::boolean(true);
  }
  return Value::boolean(false);
}

// Turns a property into a getter with an optional setter. An existing property is reused, losing
// its value but keeping its flags.
Value object_add_property(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  Str* name = m.to_str(arg(args, argc, 0));
  const Value& getter = arg(args, argc, 1);
  const Value& setter = arg(args, argc, 2);
  // Both checks come before the property table is touched, so a refused call leaves the object's
  // properties as they were.
  if (!o || name->text().empty() || !is_function(getter)) return Value::boolean(false);
  // A missing or null setter is accepted and stored as nullptr; any other value that is not a
  // function is refused.
  if (!setter.is_nullish() && !is_function(setter)) return Value::boolean(false);
  Property* p = o->props().find(name->view(), m.fold_case());
  if (!p) p = &o->props().add(name);
  p->value = Value();
  p->getter = static_cast<Function*>(getter.o);
  p->setter = is_function(setter) ? static_cast<Function*>(setter.o) : nullptr;
  return Value::boolean(true);
}

Value object_watch(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  Str* name = m.to_str(arg(args, argc, 0));
  const Value& cb = arg(args, argc, 1);
  if (!o || !is_function(cb)) return Value::boolean(false);
  // Watching a name again replaces its callback and data in place, so a name does not gather
  // several watchers. Names match under the machine's case folding, as property lookups do.
  for (auto& w : o->watches) {
    if (same_property_name(w.name->view(), name->view(), m.fold_case())) {
      w.callback = cb;
      w.data = arg(args, argc, 2);
      return Value::boolean(true);
    }
  }
  o->watches.push_back({name, cb, arg(args, argc, 2), false});
  return Value::boolean(true);
}

Value object_unwatch(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value::boolean(false);
  Str* name = m.to_str(arg(args, argc, 0));
  // Stops at the first match, since object_watch replaces an entry rather than adding a second one
  // for the same name. Gives false when nothing was watched under it.
  for (size_t i = 0; i < o->watches.size(); ++i) {
    if (same_property_name(o->watches[i].name->view(), name->view(), m.fold_case())) {
      o->watches.erase(o->watches.begin() + long(i));
      return Value::boolean(true);
    }
  }
  return Value::boolean(false);
}

// Object.registerClass(linkage, ctor): clips attached under that linkage name
// get ctor's prototype. The table lives on the machine's globals.
Value object_register_class(Machine& m, Value, const Value* args, int argc) {
  // The table is made on first use and hidden from enumeration; later calls find it by its global
  // name.
  Object* table = m.get(m.global, "__registeredClasses").as_object();
  if (!table) {
    table = m.new_object(nullptr);
    m.define(m.global, "__registeredClasses", Value::object(table), kDontEnum);
  }
  Str* name = m.to_str(arg(args, argc, 0));
  const Value& ctor = arg(args, argc, 1);
  // Passing null or undefined as the constructor, or leaving it out, removes the registration.
  if (ctor.is_nullish()) m.remove(table, name->view());
  else m.put(table, name->view(), ctor);
  return Value::boolean(true);
}

// The first argument becomes "this" and the rest move down by one: f.call(o, 1, 2) calls f with 1
// and 2. With no arguments, "this" is undefined and the list is empty.
Value function_call(Machine& m, Value self, const Value* args, int argc) {
  Value this_v = argc > 0 ? args[0] : Value();
  return m.call(self, this_v, argc > 1 ? args + 1 : nullptr, argc > 1 ? argc - 1 : 0);
}

Value function_apply(Machine& m, Value self, const Value* args, int argc) {
  Value this_v = arg(args, argc, 0);
  std::vector<Value> list;
  // Copies the items, so the called function may change the array without disturbing its own
  // argument list. A second argument that is not an array means no arguments.
  if (Array* a = as_array(arg(args, argc, 1))) list = a->items;
  return m.call(self, this_v, list.data(), int(list.size()));
}

// Ignores its arguments: no source text is compiled, and the function it returns does nothing and
// gives undefined.
Value function_ctor(Machine& m, Value, const Value*, int) {
  return Value::object(m.new_native([](Machine&, Value, const Value*, int) { return Value(); }));
}

// ASSetPropFlags(obj, names, set, clear): names is an array, a comma list, or
// null for every property.
Value as_set_prop_flags(Machine& m, Value, const Value* args, int argc) {
  Object* o = arg(args, argc, 0).as_object();
  if (!o) return Value();
  const Value& names = arg(args, argc, 1);
  // Only the low three bits of set and clear are used; higher bits in the script's number are
  // dropped.
  uint8_t set = uint8_t(m.to_int(arg(args, argc, 2)) & 7);
  uint8_t clear = uint8_t(m.to_int(arg(args, argc, 3)) & 7);
  std::vector<std::string> list;
  // Only null selects every property. Undefined falls to the string branch and is treated as a
  // name list.
  bool all = names.is_null();
  if (Array* a = as_array(names)) {
    for (Value& v : a->items) list.push_back(m.to_string(v));
  } else if (!all) {
    std::string s = m.to_string(names);
    size_t start = 0;
    // Runs one step past the end so that the last name is added too: "a,b" yields "a" at i = 1 and
    // "b" at i = 3. Spaces are kept, so "a, b" names "a" and " b".
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == ',') {
        list.push_back(s.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  // Walks the object's own stored properties, so a listed name it lacks is ignored and nothing is
  // created.
  for (Property& p : o->props().entries()) {
    bool named = all;
    for (auto& n : list)
      if (same_property_name(n, p.name->view(), m.fold_case())) named = true;
    // Clearing comes before setting, so a bit in both masks ends up set: flags 7 with clear 7 and
    // set 1 become 1.
    if (named) p.flags = uint8_t((p.flags & ~clear) | set);
  }
  return Value();
}

// AsBroadcaster: _listeners, addListener, removeListener, broadcastMessage.
Value broadcaster_add(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  // Without an array in _listeners, as on an object that was never initialized, the call fails
  // with false.
  Array* list = o ? as_array(m.get(o, "_listeners")) : nullptr;
  if (!list) return Value::boolean(false);
  const Value& l = arg(args, argc, 0);
  // A listener already in the list is not added again, which would have it listed twice; the call
  // still reports true.
  for (Value& v : list->items)
    if (Machine::strict_equals(v, l)) return Value::boolean(true);
  list->items.push_back(l);
  return Value::boolean(true);
}

Value broadcaster_remove(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  Array* list = o ? as_array(m.get(o, "_listeners")) : nullptr;
  if (!list) return Value::boolean(false);
  // Removes the first strictly equal entry and returns at once, so the index is not used after the
  // erase. False means it was not listed.
  for (size_t i = 0; i < list->items.size(); ++i) {
    if (Machine::strict_equals(list->items[i], arg(args, argc, 0))) {
      list->items.erase(list->items.begin() + long(i));
      return Value::boolean(true);
    }
  }
  return Value::boolean(false);
}

Value broadcaster_message(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  // At least one argument is needed: the first names the event, and args + 1 with argc - 1 passes
  // on the rest.
  if (!o || argc < 1) return Value();
  std::string event = m.to_string(args[0]);
  m.broadcast(o, event, args + 1, argc - 1);
  return Value();
}

// Gives the object its own new list and its own copies of the three methods. Running it again on
// the same object replaces the list, and so drops the listeners added before.
Value broadcaster_initialize(Machine& m, Value, const Value* args, int argc) {
  Object* o = arg(args, argc, 0).as_object();
  if (!o) return Value();
  m.define(o, "_listeners", Value::object(m.new_array()), kDontEnum);
  m.define_native(o, "addListener", broadcaster_add);
  m.define_native(o, "removeListener", broadcaster_remove);
  m.define_native(o, "broadcastMessage", broadcaster_message);
  return Value();
}

}  // namespace

// Lets native code do what AsBroadcaster.initialize does for scripts, by passing the object as the
// single argument.
void make_broadcaster(Machine& m, Object* o) {
  Value v = Value::object(o);
  broadcaster_initialize(m, Value(), &v, 1);
}

void install_object(Machine& m) {
  Object* op = m.protos.object;
  // The constructor is kept because registerClass belongs on Object itself, while the other
  // methods go on the prototype that objects inherit from.
  Function* object = define_class(m, m.global, "Object", object_call, object_construct, op);
  m.define_native(op, "toString", object_to_string);
  m.define_native(op, "toLocaleString", object_to_string);
  m.define_native(op, "valueOf", object_value_of);
  m.define_native(op, "hasOwnProperty", object_has_own);
  m.define_native(op, "isPropertyEnumerable", object_is_enumerable);
  m.define_native(op, "isPrototypeOf", object_is_prototype_of);
  m.define_native(op, "addProperty", object_add_property);
  m.define_native(op, "watch", object_watch);
  m.define_native(op, "unwatch", object_unwatch);
  m.define_native(object, "registerClass", object_register_class);

  Object* fp = m.protos.function;
  define_class(m, m.global, "Function", function_ctor, nullptr, fp);
  m.define_native(fp, "call", function_call);
  m.define_native(fp, "apply", function_apply);

  m.define_native(m.global, "ASSetPropFlags", as_set_prop_flags);
  // AsBroadcaster is a plain object whose own method is initialize; the listener methods appear
  // only on the objects it is applied to.
  Object* bc = m.new_object();
  m.define_native(bc, "initialize", broadcaster_initialize);
  m.define(m.global, "AsBroadcaster", Value::object(bc), kDontEnum);
}

}  // namespace brelvin::avm1
