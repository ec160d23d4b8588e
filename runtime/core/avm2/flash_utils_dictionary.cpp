// flash.utils.Dictionary: keys compared by identity for objects and by
// string for everything else, enumerated in insertion order.
#include <algorithm>
#include <unordered_map>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

struct DictionaryObj : Object {
  struct Entry {
    Value key, value;
    // A key other than an object is indexed by the interned string it reads
    // as; the entry holds that string, so the collector keeps the index's
    // key alive (a number key alone would not).
    Str* name = nullptr;
    bool live = true;
  };
  // In insertion order. A deleted entry stays as a hole until an insertion
  // finds holes are half the list, so a for-in loop deleting keys as it goes
  // sees every key.
  std::vector<Entry> entries;
  size_t holes = 0;
  std::unordered_map<uintptr_t, uint32_t> index;

  uintptr_t id(Machine& m, const Name& n, Value& key, Str*& name) {
    key = n.key;
    name = nullptr;
    if (key.is_undefined() && n.local) key = Value::string(n.local);
    if (key.is_undefined() && n.is_index) key = Value::integer(static_cast<int32_t>(n.index));
    if (key.is_object()) return reinterpret_cast<uintptr_t>(key.o);
    name = m.intern(m.to_string(key)->text());
    if (!key.is_string()) key = key.is_number() || key.kind == Kind::Boolean || key.is_nullish() ? key : Value::string(name);
    return reinterpret_cast<uintptr_t>(name);
  }
  bool get_special(Machine& m, const Name& n, Value& out) override {
    if (n.attribute || (n.local && traits->find(n))) return false;
    Value key;
    Str* name;
    auto it = index.find(id(m, n, key, name));
    if (it == index.end()) {
      if (n.local && (dyn.find(n.local) || proto_has(n.local))) return false;
      out = Value();
      return true;
    }
    out = entries[it->second].value;
    return true;
  }
  bool proto_has(Str* s) {
    for (Object* p = proto; p; p = p->proto)
      if (p->dyn.find(s)) return true;
    return false;
  }
  bool set_special(Machine& m, const Name& n, Value v) override {
    if (n.attribute || (n.local && traits->find(n))) return false;
    Value key;
    Str* name;
    uintptr_t k = id(m, n, key, name);
    auto it = index.find(k);
    if (it != index.end()) {
      entries[it->second].value = v;
      return true;
    }
    if (holes * 2 > entries.size()) compact();  // often enough to keep the holes few
    index[k] = static_cast<uint32_t>(entries.size());
    entries.push_back(Entry{key, v, name});
    return true;
  }
  int has_special(Machine& m, const Name& n) override {
    Value key;
    Str* name;
    return index.count(id(m, n, key, name)) ? 1 : -1;
  }
  int delete_special(Machine& m, const Name& n) override {
    Value key;
    Str* name;
    auto it = index.find(id(m, n, key, name));
    if (it == index.end()) return -1;
    Entry& e = entries[it->second];
    e = Entry{Value(), Value(), nullptr, false};
    ++holes;
    index.erase(it);
    return 1;
  }
  void compact() {
    std::vector<Entry> kept;
    kept.reserve(entries.size() - holes);
    for (Entry& e : entries)
      if (e.live) kept.push_back(e);
    entries = std::move(kept);
    holes = 0;
    // Indexes follow the order kept; every live key is in the index.
    uint32_t i = 0;
    std::unordered_map<uintptr_t, uint32_t> old = std::move(index);
    index.clear();
    std::vector<std::pair<uint32_t, uintptr_t>> by_position;
    for (auto& [k, at] : old) by_position.push_back({at, k});
    std::sort(by_position.begin(), by_position.end());
    for (auto& [at, k] : by_position) index[k] = i++;
  }
  uint32_t enum_count() override { return static_cast<uint32_t>(entries.size()); }
  bool enum_present(uint32_t i) override { return i < entries.size() && entries[i].live; }
  Value enum_name(Machine&, uint32_t i) override { return i < entries.size() ? entries[i].key : Value(); }
  Value enum_value(Machine&, uint32_t i) override { return i < entries.size() ? entries[i].value : Value(); }
  void trace(Machine& m) override {
    Object::trace(m);
    for (Entry& e : entries) {
      m.mark(e.key);
      m.mark(e.value);
      m.mark(e.name);
    }
  }
};

Object* alloc_dictionary(Machine& m, Class*) {
  DictionaryObj* d = m.alloc<DictionaryObj>();
  d->otype = OType::Dictionary;
  return d;
}

}  // namespace

void install_dictionary(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* dict = m.define_class("flash.utils", "Dictionary", object, alloc_dictionary);
  register_builtin(m, dict, Builtin::Dictionary);
  dict->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
}

}  // namespace brelvin::avm2
