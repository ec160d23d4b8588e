// Property access: traits first, then an object's own storage (array
// elements, dynamic properties), then the prototype chain.
#include <cmath>

#include "machine.h"

namespace brelvin::avm2 {

namespace {

// Dense arrays grow by at most this much in one store; a far index becomes
// a dynamic property so `a[4e9] = 1` does not allocate gigabytes.
constexpr uint32_t kMaxArrayGap = 1u << 20;

// Array and Vector both keep elements in Array::items, which is why one cast to Array serves
// either type wherever this test has passed.
bool is_array_like(const Object* o) { return o->otype == OType::Array || o->otype == OType::Vector; }

}  // namespace

// "12" names element 12; "012", "-1" and "1.5" are ordinary names.
bool parse_index(const std::u16string& s, uint32_t& out) {
  // The largest index, 4294967294, has ten digits. The length test also keeps v far inside 64
  // bits, since ten nines are only 9999999999.
  if (s.empty() || s.size() > 10) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  uint64_t v = 0;
  for (char16_t c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // 0xFFFFFFFF itself is refused, so index + 1 still fits in 32 bits when set_property resizes an
  // array. out is written only on success.
  if (v >= 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Builds a name as if script had written it in the public namespace. ns points at the machine's
// own one-entry list, so the Name must not outlive the machine.
Name Machine::public_name(Str* local) {
  Name nm;
  nm.local = local;
  nm.ns = &public_ns_;
  nm.ns_count = 1;
  nm.key = Value::string(local);
  nm.is_index = parse_index(local->text(), nm.index);
  return nm;
}

// Null, undefined and the other kinds not listed give nullptr, so callers must test the result.
Class* Machine::class_of(Value v) {
  switch (v.kind) {
    case Kind::Boolean: return builtin(Builtin::Boolean);
    case Kind::Int: return builtin(Builtin::Int);
    case Kind::Number: return builtin(Builtin::Number);
    case Kind::String: return builtin(Builtin::String);
    case Kind::Object: return v.o->cls;
    default: return nullptr;
  }
}

// A class object's traits are its static ones (define_class points traits at ctraits), so static
// members resolve here like instance members. A primitive borrows the instance traits of its
// class.
Traits* Machine::traits_of(Value v) {
  if (v.is_object()) return v.o->traits;
  Class* c = class_of(v);
  return c ? c->itraits.get() : nullptr;
}

// Finds declared members only. where receives the traits even when nothing is found, and attribute
// names skip traits altogether.
const Binding* Machine::lookup(Value obj, const Name& n, Traits** where) {
  Traits* t = traits_of(obj);
  if (where) *where = t;
  if (!t || n.attribute) return nullptr;
  return t->find(n);
}

// Slots are read straight from obj.o, so a slot binding needs an object. A method is returned
// bound to obj, so it keeps its receiver after being stored elsewhere. A getter runs script or
// native code and may throw.
Value Machine::get_binding(Value obj, const Binding& b) {
  switch (b.kind) {
    case BindKind::Slot:
    case BindKind::Const:
      return obj.o->slots[b.slot];
    case BindKind::Method:
      return Value::object(bind_method(b.method, obj));
    case BindKind::Accessor:
      if (!b.getter) return throw_error(ErrorCode::WriteOnlyProperty);
      return invoke(b.getter, b.getter->scope, obj, nullptr, 0);
  }
  return Value();
}

// Where the prototype walk starts: an object has its own link, while a primitive starts at its
// class's prototype, so a string value sees what was put on String's prototype.
static Object* proto_of(Machine& m, Value v) {
  if (v.is_object()) return v.o->proto;
  Class* c = m.class_of(v);
  return c ? c->prototype : nullptr;
}

// The first source that answers wins: elements, special storage, traits, dynamic properties, then
// prototypes. set_property has to follow the same precedence, or a stored value would be hidden
// from later reads.
Value Machine::get_property(Value obj, const Name& nm) {
  if (obj.is_nullish()) {
    return throw_error(obj.is_null() ? ErrorCode::NullReference : ErrorCode::UndefinedTerm);
  }
  if (obj.is_object()) {
    Object* o = obj.o;
    // An Array index past the end falls through to the later steps, because set_property may have
    // stored a far index as a dynamic property. A Vector has no such fallback and throws.
    if (nm.is_index && is_array_like(o)) {
      auto& items = static_cast<Array*>(o)->items;
      if (nm.index < items.size()) return items[nm.index];
      if (o->otype == OType::Vector)
        return throw_error(ErrorCode::IndexBeyondLength, {std::to_string(nm.index), std::to_string(items.size())});
    }
    Value special;
    // The >= test relies on the order of OType: the types from ByteArray on are asked for special
    // handling. A false result means the object has no answer and the ordinary lookup goes on.
    if (o->otype >= OType::ByteArray && o->get_special(*this, nm, special)) return special;
  } else if (obj.is_string() && nm.is_index) {
    // Not in AS3 proper, but harmless and what dynamic code expects of s[i].
  }
  if (const Binding* b = lookup(obj, nm, nullptr)) return get_binding(obj, *b);
  // A name computed at run time may hold a non-string key, such as the integer 5. It is turned
  // into "5" and looked up again; the new Name has local set, so this recurses once.
  if (!nm.local) {
    if (!nm.key.is_undefined() && !nm.key.is_string()) {
      Name again = public_name(to_string(nm.key));
      return get_property(obj, again);
    }
    return Value();
  }
  if (obj.is_object()) {
    if (Value* p = obj.o->dyn.find(nm.local)) return *p;
  }
  for (Object* p = proto_of(*this, obj); p; p = p->proto)
    if (Value* v = p->dyn.find(nm.local)) return *v;
  // A missing name is an error only on a sealed object. Dynamic objects, primitives and attribute
  // names get a default Value instead.
  if (obj.is_object() && obj.o->sealed && !nm.attribute) {
    Class* c = obj.o->cls;
    std::string cname = c && c->name ? utf16_to_utf8(c->name->text()) : "Object";
    return throw_error(ErrorCode::PropertyNotFound, {utf16_to_utf8(nm.local->text()), cname});
  }
  return Value();
}

// init is true while constants are being given their first value, and it is what lets a Const slot
// be written. Errors are recorded in thrown_ and do not unwind, so each throw_error needs its own
// return.
void Machine::set_property(Value obj, const Name& nm, Value v, bool init) {
  if (obj.is_nullish()) {
    throw_error(ErrorCode::NullReference);
    return;
  }
  if (!obj.is_object()) return;  // primitives take no new properties
  Object* o = obj.o;
  if (nm.is_index && is_array_like(o)) {
    auto& items = static_cast<Array*>(o)->items;
    if (nm.index < items.size()) {
      // Vector elements are coerced to the element class on every store; Array elements are kept
      // as given.
      items[nm.index] = o->otype == OType::Vector ? coerce_to_class(v, o->cls->element) : v;
      return;
    }
    if (o->otype == OType::Vector) {
      // A Vector grows only by appending: with three elements, index 3 is accepted and index 4
      // throws.
      if (nm.index == items.size()) {
        items.push_back(coerce_to_class(v, o->cls->element));
        return;
      }
      throw_error(ErrorCode::IndexBeyondLength, {std::to_string(nm.index), std::to_string(items.size())});
      return;
    }
    // The index is at least size here, so the subtraction cannot wrap. On an empty array, index
    // 1048575 still resizes and 1048576 goes on to become a dynamic property.
    if (nm.index - items.size() < kMaxArrayGap) {
      items.resize(nm.index + 1);
      items[nm.index] = v;
      return;
    }
  }
  if (o->otype >= OType::ByteArray && o->set_special(*this, nm, v)) return;
  if (const Binding* b = lookup(obj, nm, nullptr)) {
    switch (b->kind) {
      case BindKind::Const:
        if (!init) {
          throw_error(ErrorCode::ReadOnlyProperty, {utf16_to_utf8(nm.local->text())});
          return;
        }
        [[fallthrough]];
      case BindKind::Slot: {
        const SlotInfo& si = o->traits->slots[b->slot];
        // An untyped-object slot cannot hold undefined, which becomes null; other declared types
        // go through coerce.
        Value c = si.type == kTypeObject ? (v.is_undefined() ? Value::null() : v) : coerce(v, si.type);
        o->slots[b->slot] = c;
        return;
      }
      case BindKind::Method:
        throw_error(ErrorCode::AssignToMethod, {utf16_to_utf8(nm.local->text())});
        return;
      case BindKind::Accessor:
        if (!b->setter) {
          throw_error(ErrorCode::ReadOnlyProperty, {utf16_to_utf8(nm.local->text())});
          return;
        }
        invoke(b->setter, b->setter->scope, obj, &v, 1);
        return;
    }
  }
  Str* key = nm.local;
  // With neither a local name nor a key, the numeric index supplies the text of the property name.
  if (!key) key = to_string(nm.key.is_undefined() ? Value::integer(static_cast<int32_t>(nm.index)) : nm.key);
  // Converting the key may have thrown, and then nothing must be stored.
  if (thrown_) return;
  // Dynamic keys are stored interned, so equal names share one Str.
  if (!key->interned) key = intern(key->text());
  // This test comes after the traits lookup, so a sealed object still accepts writes to its
  // declared members and refuses only new names.
  if (o->sealed) {
    Class* c = o->cls;
    std::string cname = c && c->name ? utf16_to_utf8(c->name->text()) : "Object";
    throw_error(ErrorCode::CannotCreateProperty, {utf16_to_utf8(key->text()), cname});
    return;
  }
  o->dyn.set(key, v);
}

// Answers without running getters and without throwing for null or undefined.
bool Machine::has_property(Value obj, const Name& nm) {
  if (obj.is_nullish()) return false;
  if (obj.is_object()) {
    Object* o = obj.o;
    if (nm.is_index && is_array_like(o) && nm.index < static_cast<Array*>(o)->items.size()) return true;
    if (o->otype >= OType::ByteArray) {
      // Three answers: negative means the object has no opinion and the search goes on, zero means
      // absent, positive means present. delete_special uses the same convention.
      int h = o->has_special(*this, nm);
      if (h >= 0) return h != 0;
    }
  }
  if (lookup(obj, nm, nullptr)) return true;
  Str* key = nm.local;
  if (!key) {
    if (nm.key.is_undefined()) return false;
    key = intern(to_string(nm.key)->text());
  }
  if (obj.is_object() && obj.o->dyn.find(key)) return true;
  for (Object* p = proto_of(*this, obj); p; p = p->proto)
    if (p->dyn.find(key)) return true;
  return false;
}

// Touches only the object's own storage, so an inherited prototype value shows through again
// afterwards.
bool Machine::delete_property(Value obj, const Name& nm) {
  if (!obj.is_object()) return false;
  Object* o = obj.o;
  if (nm.is_index && o->otype == OType::Array) {
    auto& items = static_cast<Array*>(o)->items;
    // Leaves a default Value in place, so the length and the positions of later elements do not
    // change.
    if (nm.index < items.size()) items[nm.index] = Value();
    return true;
  }
  if (o->otype >= OType::ByteArray) {
    int h = o->delete_special(*this, nm);
    if (h >= 0) return h != 0;
  }
  // Declared members cannot be deleted. For other names the result is true even if no such
  // property existed.
  if (lookup(obj, nm, nullptr)) return false;
  Str* key = nm.local;
  if (!key) key = intern(to_string(nm.key)->text());
  o->dyn.remove(key);
  return true;
}

Value Machine::call_property(Value obj, const Name& nm, const Value* args, uint32_t argc) {
  if (!obj.is_nullish()) {
    // A declared method is invoked directly, which spares the bound function that get_binding
    // would create.
    if (const Binding* b = lookup(obj, nm, nullptr); b && b->kind == BindKind::Method)
      return invoke(b->method, b->method->scope, obj, args, argc);
    Value out;
    if (obj.is_object() && obj.o->otype >= OType::ByteArray && obj.o->call_special(*this, nm, args, argc, out)) return out;
  }
  // Null and undefined arrive here too, so get_property raises their error.
  Value f = get_property(obj, nm);
  if (thrown_) return Value();
  // Calling a class, as in RegExp(x), goes to call() without the is_callable test.
  if (f.is_object() && f.o->otype == OType::Class) return call(f, obj, args, argc);
  if (!is_callable(f)) {
    std::string name = nm.local ? utf16_to_utf8(nm.local->text()) : to_utf8(nm.key);
    return throw_error(ErrorCode::NotAFunction, {name});
  }
  return call(f, obj, args, argc);
}

Value Machine::construct_property(Value obj, const Name& nm, const Value* args, uint32_t argc) {
  Value c = get_property(obj, nm);
  // Stops here so that a failed lookup is not followed by an attempt to construct its leftover
  // value.
  if (thrown_) return Value();
  return construct(c, args, argc);
}

Value Machine::get_public(Value obj, std::string_view name) { return get_property(obj, public_name(intern(name))); }

void Machine::set_public(Value obj, std::string_view name, Value v) { set_property(obj, public_name(intern(name)), v); }

Value Machine::call_public(Value obj, std::string_view name, const Value* args, uint32_t argc) {
  return call_property(obj, public_name(intern(name)), args, argc);
}

// Positions are 1-based: array elements or special entries first, then the
// enumerable dynamic properties.
uint32_t Machine::next_index(Value obj, uint32_t i) {
  if (!obj.is_object()) return 0;
  Object* o = obj.o;
  // An object that runs its own enumeration returns zero or more here; -1 leaves it to the common
  // scheme.
  if (int64_t own = o->otype >= OType::ByteArray ? o->enum_next(*this, i) : -1; own >= 0)
    return static_cast<uint32_t>(own);
  uint32_t front = is_array_like(o) ? static_cast<uint32_t>(static_cast<Array*>(o)->items.size())
                   : o->otype >= OType::ByteArray ? o->enum_count() : 0;
  while (i < front && o->otype >= OType::ByteArray && !o->enum_present(i)) ++i;
  if (i < front) return i + 1;
  // i is at least front now, so the difference is an index into dyn.entries where the search
  // resumes.
  size_t at = o->dyn.next(i - front);
  if (at >= o->dyn.entries.size()) return 0;
  return static_cast<uint32_t>(front + at + 1);
}

Value Machine::name_at(Value obj, uint32_t i) {
  if (!obj.is_object() || i == 0) return Value();
  Object* o = obj.o;
  // A Proxy receives the position as it stands; other special objects get it zero-based.
  if (o->otype == OType::Proxy) return o->enum_name(*this, i);
  if (is_array_like(o)) {
    uint32_t size = static_cast<uint32_t>(static_cast<Array*>(o)->items.size());
    if (i <= size) return Value::string(to_string(Value::integer(static_cast<int32_t>(i - 1))));
    i -= size;
  } else if (o->otype >= OType::ByteArray) {
    uint32_t front = o->enum_count();
    if (i <= front) return o->enum_name(*this, i - 1);
    i -= front;
  }
  // An entry may have no key, and then no name is given.
  if (i - 1 < o->dyn.entries.size() && o->dyn.entries[i - 1].key) return Value::string(o->dyn.entries[i - 1].key);
  return Value();
}

// Mirrors name_at: position 4 of an array with three elements becomes 1 after the subtraction,
// which is dynamic entry 0.
Value Machine::value_at(Value obj, uint32_t i) {
  if (!obj.is_object() || i == 0) return Value();
  Object* o = obj.o;
  if (o->otype == OType::Proxy) return o->enum_value(*this, i);
  if (is_array_like(o)) {
    auto& items = static_cast<Array*>(o)->items;
    if (i <= items.size()) return items[i - 1];
    i -= static_cast<uint32_t>(items.size());
  } else if (o->otype >= OType::ByteArray) {
    uint32_t front = o->enum_count();
    if (i <= front) return o->enum_value(*this, i - 1);
    i -= front;
  }
  if (i - 1 < o->dyn.entries.size()) return o->dyn.entries[i - 1].value;
  return Value();
}

}  // namespace brelvin::avm2
