/*
 * Stores the named properties of script objects and the elements of arrays, and marks what they
 * refer to for the heap's tracer. PropertyMap keeps its entries in creation order, and longer
 * lists also get a hash table of positions into that order, so code that moves entries must
 * rebuild the table. Array answers "length" and index names from its vector and returns false for
 * names it does not handle. The trace overrides of Function and Array call Object::trace and then
 * mark their own references; a new reference field has to be added there too, or the collector
 * could miss what it holds.
 */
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

void PropertyMap::index_entry(uint32_t i) {
  size_t mask = slots_.size() - 1;
  // Probing steps to the next slot and wraps at the end. It stops only at a free slot, which is
  // why reindex and add keep the table at most half full.
  for (size_t at = entries_[i].hash & mask;; at = (at + 1) & mask) {
    if (slots_[at] == 0) {
      slots_[at] = i + 1;
      return;
    }
  }
}

void PropertyMap::reindex() {
  slots_.clear();
  if (entries_.size() < kIndexFrom) return;
  // The size stays a power of two so that size - 1 works as a mask; 17 entries need 34 slots and
  // so get 64.
  size_t size = 32;
  while (size < entries_.size() * 2) size *= 2;  // at most half full
  slots_.assign(size, 0);
  for (uint32_t i = 0; i < entries_.size(); ++i) index_entry(i);
}

bool PropertyMap::same_text(const Property& p, const Name& name, bool fold_case) {
  return same_property_name(p.name->view(), name.text, fold_case);
}

namespace {
bool same_name(const Property& p, const Name& name, bool fold_case) {
  return p.hash == name.hash &&
         (p.name == name.str || same_property_name(p.name->view(), name.text, fold_case));
}
}  // namespace

// Entries whose names differ only in case share a hash; from SWF 7 on they
// are different properties, so the probe goes on past them.
Property* PropertyMap::find_indexed(const Name& name, bool fold_case) {
  size_t mask = slots_.size() - 1;
  for (size_t at = name.hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    Property& p = entries_[slots_[at] - 1];
    if (same_name(p, name, fold_case)) return &p;
  }
  return nullptr;
}

Property& PropertyMap::add(Str* name) {
  ++shape_;
  entries_.emplace_back();
  Property& p = entries_.back();
  p.name = name;
  p.hash = name->name_hash();
  // The twelfth entry builds a table of 32 slots, which takes entries up to the sixteenth
  // directly; the seventeenth forces a rebuild.
  if (!slots_.empty() && entries_.size() * 2 <= slots_.size()) index_entry(uint32_t(entries_.size() - 1));
  else if (entries_.size() >= kIndexFrom) reindex();
  return entries_.back();
}

bool PropertyMap::remove(const Name& name, bool fold_case) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (same_name(entries_[i], name, fold_case)) {
      ++shape_;
      entries_.erase(entries_.begin() + long(i));
      // Erasing shifts the later entries down, so the stored positions are stale. The rebuild also
      // drops the table once fewer than twelve entries remain.
      if (!slots_.empty()) reindex();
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
  // A leading zero makes an ordinary name: "0" is an index but "07" is not.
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
    // A length that is NaN, negative or above the limit changes nothing, yet it counts as handled
    // and is not stored as a property.
    if (n >= 0 && n <= double(kMaxDenseArray)) set_length(size_t(n));
    return true;
  }
  long i = array_index(name);
  if (i < 0 || size_t(i) >= kMaxDenseArray) return false;
  if (size_t(i) >= items.size()) {
    // The heap is told of the growth first: writing index 9 into four elements adds six values.
    m.heap().note_allocation((size_t(i) + 1 - items.size()) * sizeof(Value));
    items.resize(size_t(i) + 1);
  }
  items[size_t(i)] = v;
  return true;
}

bool Array::delete_special(Machine&, std::string_view name) {
  long i = array_index(name);
  if (i < 0 || size_t(i) >= items.size()) return false;
  // Deleting clears the element but keeps the length and the positions of the others.
  items[size_t(i)] = Value();
  return true;
}

// Elements never set read as undefined and are not listed, as holes are not.
void Array::special_keys(Machine& m, std::vector<Str*>& out) {
  // Indexes go out highest first, matching the newest-first walk over stored properties.
  for (size_t i = items.size(); i-- > 0;)
    if (!items[i].is_undefined()) out.push_back(m.str(std::to_string(i)));
}

void Array::trace(Tracer& t) {
  Object::trace(t);
  for (Value& v : items) v.trace(t);
}

}  // namespace brelvin::avm1
