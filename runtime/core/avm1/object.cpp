#include "avm1/object.h"

#include "avm1/bytecode.h"
#include "avm1/machine.h"

namespace brelvin::avm1 {

namespace {
// Past this many properties a lookup goes through the index.
constexpr size_t kIndexFrom = 12;
}  // namespace

bool same_property_name(std::string_view a, std::string_view b, bool fold_case) {
  if (a.size() != b.size()) return false;
  if (!fold_case) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string PropertyMap::key(std::string_view name, bool fold_case) {
  std::string k(name);
  if (fold_case) {
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return k;
}

void PropertyMap::reindex(bool fold_case) {
  index_.clear();
  indexed_ = entries_.size() >= kIndexFrom;
  if (!indexed_) return;
  for (uint32_t i = 0; i < entries_.size(); ++i) index_[key(entries_[i].name->view(), fold_case)] = i;
}

Property* PropertyMap::find(std::string_view name, bool fold_case) {
  if (indexed_) {
    auto it = index_.find(key(name, fold_case));
    return it == index_.end() ? nullptr : &entries_[it->second];
  }
  if (!fold_case) {
    for (Property& p : entries_) {
      const std::string& t = p.name->text();
      if (t.size() == name.size() && (name.empty() || t[0] == name[0]) && t == name) return &p;
    }
    return nullptr;
  }
  for (Property& p : entries_)
    if (same_property_name(p.name->view(), name, true)) return &p;
  return nullptr;
}

Property& PropertyMap::add(Str* name, bool fold_case) {
  entries_.emplace_back();
  entries_.back().name = name;
  if (indexed_) index_[key(name->view(), fold_case)] = uint32_t(entries_.size() - 1);
  else if (entries_.size() >= kIndexFrom) reindex(fold_case);
  return entries_.back();
}

bool PropertyMap::remove(std::string_view name, bool fold_case) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (same_property_name(entries_[i].name->view(), name, fold_case)) {
      entries_.erase(entries_.begin() + long(i));
      if (indexed_ || entries_.size() >= kIndexFrom) reindex(fold_case);
      return true;
    }
  }
  return false;
}

void Object::trace(Tracer& t) {
  t.mark(proto_);
  for (Property& p : props_.entries()) {
    t.mark(p.name);
    p.value.trace(t);
    t.mark(p.getter);
    t.mark(p.setter);
  }
  primitive.trace(t);
  for (Watch& w : watches) {
    t.mark(w.name);
    w.callback.trace(t);
    w.data.trace(t);
  }
  for (Object* i : interfaces) t.mark(i);
}

void Function::trace(Tracer& t) {
  Object::trace(t);
  data.trace(t);
  t.mark(code);
  t.mark(scope);
  t.mark(pool);
  t.mark(target);
  t.mark(name);
}

long array_index(std::string_view name) {
  if (name.empty() || name.size() > 10) return -1;
  if (name.size() > 1 && name[0] == '0') return -1;
  long v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool Array::get_special(Machine&, std::string_view name, Value& out) {
  if (name == "length") {
    out = Value::number(double(items.size()));
    return true;
  }
  long i = array_index(name);
  if (i < 0 || size_t(i) >= items.size()) return false;
  out = items[size_t(i)];
  return true;
}

void Array::set_length(size_t n) {
  if (n > kMaxDenseArray) n = kMaxDenseArray;
  items.resize(n);
}

bool Array::set_special(Machine& m, std::string_view name, const Value& v) {
  if (name == "length") {
    double n = m.to_number(v);
    if (n >= 0 && n <= double(kMaxDenseArray)) set_length(size_t(n));
    return true;
  }
  long i = array_index(name);
  if (i < 0 || size_t(i) >= kMaxDenseArray) return false;
  if (size_t(i) >= items.size()) {
    m.heap().note_allocation((size_t(i) + 1 - items.size()) * sizeof(Value));
    items.resize(size_t(i) + 1);
  }
  items[size_t(i)] = v;
  return true;
}

bool Array::delete_special(Machine&, std::string_view name) {
  long i = array_index(name);
  if (i < 0 || size_t(i) >= items.size()) return false;
  items[size_t(i)] = Value();
  return true;
}

// Elements never set read as undefined and are not listed, as holes are not.
void Array::special_keys(Machine& m, std::vector<Str*>& out) {
  for (size_t i = items.size(); i-- > 0;)
    if (!items[i].is_undefined()) out.push_back(m.str(std::to_string(i)));
}

void Array::trace(Tracer& t) {
  Object::trace(t);
  for (Value& v : items) v.trace(t);
}

}  // namespace brelvin::avm1
