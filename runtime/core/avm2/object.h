// Script objects: namespaces and names, traits, classes, functions, scopes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "abc.h"
#include "value.h"

namespace brelvin::avm2 {

struct Binding;
struct Class;
struct Scope;
struct Traits;
struct Unit;

// Namespaces are interned: equal namespaces are one pointer. Private
// namespaces are one per pool entry, so they never meet another's.
struct Namespace {
  uint8_t kind = kNsPackage;
  Str* uri = nullptr;
  Namespace* self = this;  // a one-entry namespace set for Name::ns
};

// A multiname made concrete at run time: the local name (null = any), the
// namespaces to try, and the index form when the name is an array index.
struct Name {
  Str* local = nullptr;
  Namespace* const* ns = nullptr;
  uint32_t ns_count = 0;
  bool attribute = false;
  bool any_ns = false;
  bool is_index = false;
  uint32_t index = 0;
  Value key;  // the run-time name as given (Dictionary keys, XML names)
};

// Static types the machine coerces to on stores and calls.
enum TypeCode : uint8_t { kTypeAny, kTypeInt, kTypeUint, kTypeNumber, kTypeBoolean, kTypeString, kTypeObject };

using NativeFn = Value (*)(Machine& m, Value self, const Value* args, uint32_t argc);

struct Method {
  Unit* unit = nullptr;
  uint32_t index = 0;
  const MethodInfo* info = nullptr;
  const MethodBody* body = nullptr;
  NativeFn native = nullptr;
  Class* owner = nullptr;  // the class whose trait this is, for super calls
  Str* name = nullptr;
  Scope* scope = nullptr;   // what a trait method closes over
  int32_t native_data = 0;  // lets one native serve several names
  std::vector<uint8_t> param_codes;  // TypeCode per parameter
  uint8_t return_code = kTypeAny;
  // Per instruction: the traits a property instruction last met and the
  // binding its name found there, so a repeat skips the name lookup.
  struct PropCache {
    const Traits* traits = nullptr;
    const Binding* binding = nullptr;
  };
  std::vector<PropCache> cache;
};


enum class BindKind : uint8_t { Slot, Const, Method, Accessor };
struct Binding {
  Namespace* ns = nullptr;
  BindKind kind = BindKind::Slot;
  uint32_t slot = 0;
  Method* method = nullptr;
  Method* getter = nullptr;
  Method* setter = nullptr;
};
struct SlotInfo {
  Value init;
  uint8_t type = kTypeAny;
  uint32_t type_name = 0;  // multiname of the declared type (class slots are resolved lazily)
  Unit* unit = nullptr;
};

// The fixed properties of a kind of object, inherited ones included.
struct Traits {
  std::unordered_map<Str*, std::vector<Binding>> names;
  std::vector<SlotInfo> slots;
  const Binding* find(const Name& n) const;
  const Binding* find_local(Str* local, Namespace* ns) const;
  Binding& add(Str* local, Namespace* ns);
};

// Dynamic properties in insertion order (for-in walks them in that order).
class PropMap {
 public:
  struct Entry {
    Str* key;
    Value value;
    bool enumerable;
  };
  Value* find(Str* key);
  void set(Str* key, Value v);
  bool remove(Str* key);
  // The next live entry at or after i; entries.size() at the end.
  size_t next(size_t i) const;
  std::vector<Entry> entries;

 private:
  // Made once a map grows past a few entries; most objects never need it.
  std::unique_ptr<std::unordered_map<Str*, uint32_t>> index_;
  uint32_t live_ = 0;
};

enum class OType : uint8_t {
  Plain, Array, Function, Class, Namespace, QName, Date, RegExp, ByteArray, Dictionary, Vector,
  Xml, XmlList, Native, Proxy,
};

struct Object : Gc {
  OType otype = OType::Plain;
  bool sealed = false;
  Traits* traits = nullptr;
  Class* cls = nullptr;
  Object* proto = nullptr;
  std::vector<Value> slots;
  PropMap dyn;
  void trace(Machine& m) override;
  void poison() override {
    slots.clear();
    dyn = PropMap();
    proto = nullptr;
  }
  // Objects with storage of their own (ByteArray, Dictionary, XML …) answer
  // names before traits and dynamic properties. get/set return false when
  // the name is not theirs; has/remove return -1 then.
  virtual bool get_special(Machine&, const Name&, Value&) { return false; }
  virtual bool set_special(Machine&, const Name&, Value) { return false; }
  virtual int has_special(Machine&, const Name&) { return -1; }
  virtual int delete_special(Machine&, const Name&) { return -1; }
  // Entries for-in visits before the dynamic properties.
  virtual uint32_t enum_count() { return 0; }
  // False for a hole among the enumerated entries (a key deleted mid-loop).
  virtual bool enum_present(uint32_t) { return true; }
  virtual Value enum_name(Machine&, uint32_t) { return Value(); }
  virtual Value enum_value(Machine&, uint32_t) { return Value(); }
  // A call of a name no method trait answers; false when not theirs.
  virtual bool call_special(Machine&, const Name&, const Value*, uint32_t, Value&) { return false; }
  // Objects whose scripts enumerate them (Proxy): the position after i, or
  // 0 at the end; enum_name and enum_value then take those positions. -1
  // for everyone else.
  virtual int64_t enum_next(Machine&, uint32_t) { return -1; }
};

struct Scope : Gc {
  Scope* parent = nullptr;
  Value value;
  bool with = false;
  void trace(Machine& m) override;
};

struct Function : Object {
  Method* method = nullptr;
  Scope* scope = nullptr;
  Value bound_this;  // method closures keep their receiver
  bool bound = false;
  void trace(Machine& m) override;
};

struct Class : Object {
  Str* name = nullptr;
  Namespace* ns = nullptr;
  Class* base = nullptr;
  std::unique_ptr<Traits> itraits;
  std::unique_ptr<Traits> ctraits;
  Object* prototype = nullptr;
  Method* iinit = nullptr;
  Scope* scope = nullptr;  // what its methods close over
  std::vector<Class*> interfaces;
  bool is_interface = false;
  bool dynamic_instances = true;
  // Builtins: how to allocate an instance, what calling the class does, and
  // the native part of construction.
  Object* (*alloc)(Machine&, Class*) = nullptr;
  NativeFn call_fn = nullptr;
  NativeFn native_init = nullptr;
  Class* vector_base = nullptr;  // Vector.<T>: the generic it came from
  Class* element = nullptr;      // Vector.<T>: T (null for *)
  std::vector<std::pair<Class*, Class*>> applied;  // generic: T -> Vector.<T>
  int builtin = 0;               // Builtin id, 0 for script classes
  bool construct_is_call = false;  // new String(x) is String(x)
  void trace(Machine& m) override;
};

struct Array : Object {
  std::vector<Value> items;
  void trace(Machine& m) override;
};

struct NamespaceObj : Object {
  Namespace* ns = nullptr;
  Str* prefix = nullptr;
};

struct QNameObj : Object {
  Namespace* ns = nullptr;  // null: any
  Str* local = nullptr;     // null: any
};

// A loaded ABC block with its names made concrete.
struct Unit {
  std::unique_ptr<AbcFile> abc;
  std::vector<Str*> strings;
  std::vector<Namespace*> namespaces;
  struct RtName {
    uint8_t kind = 0;
    Str* local = nullptr;
    std::vector<Namespace*> ns;
    bool attribute = false;
  };
  std::vector<RtName> names;
  std::vector<Method> methods;
  std::vector<Class*> classes;
  std::vector<Class*> type_cache;  // per multiname: the class it resolved to
  std::unordered_map<const MethodBody*, std::unique_ptr<Traits>> activation_traits;
  std::unordered_map<const ExceptionInfo*, std::unique_ptr<Traits>> catch_traits;
  std::vector<std::unique_ptr<Traits>> script_traits;
  struct Script {
    Object* global = nullptr;
    Scope* scope = nullptr;
    bool started = false;
  };
  std::vector<Script> scripts;
};

}  // namespace brelvin::avm2
