// Script objects: a property list in creation order, a prototype link, and
// the hooks native classes use for properties that are not stored (an
// array's length, a clip's _x).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "avm1/heap.h"
#include "avm1/value.h"

namespace brelvin::avm1 {

class Machine;
class Code;
class Function;

// ASSetPropFlags bits.
enum PropFlag : uint8_t { kDontEnum = 1, kDontDelete = 2, kReadOnly = 4 };

struct Property {
  Str* name = nullptr;
  Value value;
  Function* getter = nullptr;  // addProperty: both null for a plain value
  Function* setter = nullptr;
  uint8_t flags = 0;
  uint32_t hash = 0;  // name_hash of the name
  bool is_accessor() const { return getter || setter; }
};

// A property list that keeps creation order (enumeration walks it newest
// first) and grows an index once it is long enough to need one. Names compare
// exactly from SWF 7 on and without ASCII case before; both rules agree with
// the case-folded hash, so one index serves either.
class PropertyMap {
 public:
  Property* find(const Name& name, bool fold_case) {
    if (!slots_.empty()) return find_indexed(name, fold_case);
    for (Property& p : entries_)
      if (p.hash == name.hash && (p.name == name.str || same_text(p, name, fold_case))) return &p;
    return nullptr;
  }
  Property& add(Str* name);
  bool remove(const Name& name, bool fold_case);
  void clear() {
    entries_.clear();
    slots_.clear();
    ++shape_;
  }
  // Changes whenever a name is added or removed (or the owner's prototype
  // is replaced), so a lookup that passed the object may be repeated.
  uint32_t shape() const { return shape_; }
  void touch() { ++shape_; }
  std::vector<Property>& entries() { return entries_; }
  const std::vector<Property>& entries() const { return entries_; }

 private:
  Property* find_indexed(const Name& name, bool fold_case);
  static bool same_text(const Property& p, const Name& name, bool fold_case);
  void reindex();
  void index_entry(uint32_t i);

  std::vector<Property> entries_;
  // Open addressing by hash: entry index + 1, 0 for a free slot. Empty
  // while the list is short enough to scan.
  std::vector<uint32_t> slots_;
  uint32_t shape_ = 0;
};

// The kinds of object the machine treats differently; every other built-in
// instance is a plain Object (wrappers keep their value in `primitive`).
enum class Class : uint8_t { Object, Function, Array, Super, XmlNode, Clip, Button, TextField };

class Object : public Cell {
 public:
  explicit Object(Object* proto) : proto_(proto) {}

  virtual Class cls() const { return Class::Object; }
  Object* proto() const { return proto_; }
  void set_proto(Object* p) {
    proto_ = p;
    props_.touch();
  }

  PropertyMap& props() { return props_; }

  // Properties that are computed rather than stored. Return true when the
  // name was handled.
  virtual bool get_special(Machine&, std::string_view, Value&) { return false; }
  virtual bool set_special(Machine&, std::string_view, const Value&) { return false; }
  virtual bool delete_special(Machine&, std::string_view) { return false; }
  // Looked up after the object's own properties, before its prototype
  // (a clip's children by instance name).
  virtual bool get_late(Machine&, std::string_view, Value&) { return false; }
  // Names of computed enumerable properties (array indexes, child clips).
  virtual void special_keys(Machine&, std::vector<Str*>&) {}
  // Text of objects that convert to a string without script (a clip's path).
  virtual bool default_text(Machine&, std::string&) { return false; }

  // A wrapper's primitive (Number, String, Boolean, Date objects).
  Value primitive;
  // Set by classes that override the computed-property hooks, so lookups
  // on plain objects skip them.
  bool computed = false;

  struct Watch {
    Str* name;
    Value callback;
    Value data;
    bool active;  // a watcher does not trigger itself
  };
  std::vector<Watch> watches;
  // Interfaces named by ImplementsOp on a constructor's prototype.
  std::vector<Object*> interfaces;

  void trace(Tracer& t) override;

 private:
  Object* proto_;
  PropertyMap props_;
};

using NativeFn = Value (*)(Machine& m, Value self, const Value* args, int argc);

class Scope;
class Pool;

class Function : public Object {
 public:
  explicit Function(Object* proto) : Object(proto) {}
  Class cls() const override { return Class::Function; }

  // Native function, or script function defined by a FunctionDef of code.
  NativeFn native = nullptr;
  // Native constructors make their own instance when called with new.
  NativeFn construct = nullptr;
  // Native data some built-ins keep (the bound listener of setInterval).
  Value data;

  Code* code = nullptr;
  uint32_t def = 0;
  Scope* scope = nullptr;
  Pool* pool = nullptr;
  Object* target = nullptr;  // the timeline the function was defined on
  Str* name = nullptr;

  void trace(Tracer& t) override;
};

// A link of the scope chain: the function's activation, a with-object, the
// timeline, the globals.
class Scope final : public Cell {
 public:
  Scope(Object* o, Scope* p) : object(o), parent(p) {}
  Object* object;
  Scope* parent;
  void trace(Tracer& t) override {
    t.mark(object);
    t.mark(parent);
  }
};

// The strings constant pushes refer to; replaced by each ConstantPool action.
class Pool final : public Cell {
 public:
  std::vector<Str*> strings;
  void trace(Tracer& t) override {
    for (Str* s : strings) t.mark(s);
  }
};

// Elements in a vector; other names are ordinary properties.
class Array final : public Object {
 public:
  explicit Array(Object* proto) : Object(proto) { computed = true; }
  Class cls() const override { return Class::Array; }
  std::vector<Value> items;

  bool get_special(Machine& m, std::string_view name, Value& out) override;
  bool set_special(Machine& m, std::string_view name, const Value& v) override;
  bool delete_special(Machine& m, std::string_view name) override;
  void special_keys(Machine& m, std::vector<Str*>& out) override;
  void trace(Tracer& t) override;
  void set_length(size_t n);
};

// The object `super` names inside a method: lookups start above the
// prototype the method was found on; `this` stays.
class Super final : public Object {
 public:
  Super(Object* self, Object* home) : Object(nullptr), self(self), home(home) { computed = true; }
  Class cls() const override { return Class::Super; }
  Object* self;
  Object* home;
  void trace(Tracer& t) override {
    Object::trace(t);
    t.mark(self);
    t.mark(home);
  }
};

// Largest index an array grows to; writes beyond become ordinary
// properties.
constexpr size_t kMaxDenseArray = 1u << 22;

// Property names compare exactly from SWF 7 on, without ASCII case before.
bool same_property_name(std::string_view a, std::string_view b, bool fold_case);

// The array index a name spells ("12"), or -1.
long array_index(std::string_view name);

}  // namespace brelvin::avm1
