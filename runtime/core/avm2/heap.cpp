// The script heap: strings, interning, namespaces, property maps, traits and
// the mark-and-sweep collector.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "machine.h"

namespace brelvin::avm2 {

std::u16string utf8_to_utf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; len = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; len = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; len = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    if (i + len > s.size()) { out.push_back(0xFFFD); break; }
    bool good = true;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc >> 6) != 2) { good = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!good) { out.push_back(0xFFFD); ++i; continue; }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// --- property maps and traits ---

Value* PropMap::find(Str* key) {
  if (!index_) {
    if (entries.size() < 8) {
      for (auto& e : entries)
        if (e.key == key) return &e.value;
      return nullptr;
    }
    index_ = std::make_unique<std::unordered_map<Str*, uint32_t>>();
    for (uint32_t i = 0; i < entries.size(); ++i)
      if (entries[i].key) (*index_)[entries[i].key] = i;
  }
  auto it = index_->find(key);
  return it == index_->end() ? nullptr : &entries[it->second].value;
}

void PropMap::set(Str* key, Value v) {
  if (Value* p = find(key)) {
    *p = v;
    return;
  }
  if (index_) (*index_)[key] = static_cast<uint32_t>(entries.size());
  entries.push_back({key, v, true});
  ++live_;
}

bool PropMap::remove(Str* key) {
  uint32_t i = 0;
  if (index_) {
    auto it = index_->find(key);
    if (it == index_->end()) return false;
    i = it->second;
    index_->erase(it);
  } else {
    while (i < entries.size() && entries[i].key != key) ++i;
    if (i == entries.size()) return false;
  }
  entries[i].key = nullptr;
  entries[i].value = Value();
  --live_;
  // Compact when most entries are dead, so a map used as a queue stays small.
  if (entries.size() > 32 && live_ * 4 < entries.size()) {
    std::vector<Entry> kept;
    for (auto& e : entries)
      if (e.key) kept.push_back(e);
    entries.swap(kept);
    index_.reset();
  }
  return true;
}

size_t PropMap::next(size_t i) const {
  while (i < entries.size() && (!entries[i].key || !entries[i].enumerable)) ++i;
  return i;
}

const Binding* Traits::find(const Name& n) const {
  if (!n.local) return nullptr;
  auto it = names.find(n.local);
  if (it == names.end()) return nullptr;
  const std::vector<Binding>& list = it->second;
  if (n.any_ns) return &list.front();
  for (const Binding& b : list)
    for (uint32_t k = 0; k < n.ns_count; ++k)
      if (b.ns == n.ns[k]) return &b;
  return nullptr;
}

const Binding* Traits::find_local(Str* local, Namespace* ns) const {
  auto it = names.find(local);
  if (it == names.end()) return nullptr;
  for (const Binding& b : it->second)
    if (b.ns == ns) return &b;
  return nullptr;
}

Binding& Traits::add(Str* local, Namespace* ns) {
  std::vector<Binding>& list = names[local];
  for (Binding& b : list)
    if (b.ns == ns) return b;
  list.push_back(Binding{});
  list.back().ns = ns;
  return list.back();
}

// --- tracing ---

void Object::trace(Machine& m) {
  m.mark(cls);
  m.mark(proto);
  for (const Value& v : slots) m.mark(v);
  for (const auto& e : dyn.entries) {
    m.mark(e.key);
    m.mark(e.value);
  }
}
void Scope::trace(Machine& m) {
  m.mark(parent);
  m.mark(value);
}
void Function::trace(Machine& m) {
  Object::trace(m);
  m.mark(scope);
  m.mark(bound_this);
  if (method) m.mark(method->owner);
}
void Class::trace(Machine& m) {
  Object::trace(m);
  m.mark(name);
  m.mark(base);
  m.mark(prototype);
  m.mark(scope);
  m.mark(vector_base);
  m.mark(element);
  for (Class* c : interfaces) m.mark(c);
  for (auto& p : applied) { m.mark(p.first); m.mark(p.second); }
  for (Traits* t : {itraits.get(), ctraits.get()}) {
    if (!t) continue;
    for (auto& s : t->slots) m.mark(s.init);
  }
}
void Array::trace(Machine& m) {
  Object::trace(m);
  for (const Value& v : items) m.mark(v);
}

// --- strings and namespaces ---

Str* Machine::str(std::u16string s) { return alloc<Str>(std::move(s)); }

Str* Machine::concat(Str* a, Str* b) {
  if (a->length() == 0) return b;
  if (b->length() == 0) return a;
  // Room for the text the result flattens to; a string past the longest a
  // script may make is refused as out of memory too.
  size_t length = a->length() + b->length();
  if (length > kMaxStringLength) {
    throw_error(ErrorCode::OutOfMemory);
    return a;
  }
  if (!reserve(length * sizeof(char16_t))) return a;
  // Short results are copied: a node would cost more than the characters.
  if (length <= kFlatConcatLimit) {
    std::u16string joined;
    joined.reserve(length);
    joined += a->text();
    joined += b->text();
    return str(std::move(joined));
  }
  return alloc<Str>(a, b);
}

void Str::trace(Machine& m) {
  m.mark(left_);
  m.mark(right_);
}

void Str::flatten() {
  // Concatenations nest as deep as the loop that built them ran: walk them
  // with a stack of our own, left parts first.
  std::u16string out;
  out.reserve(length_);
  std::vector<Str*> pending{right_, left_};
  while (!pending.empty()) {
    Str* part = pending.back();
    pending.pop_back();
    if (part->left_) {
      pending.push_back(part->right_);
      pending.push_back(part->left_);
    } else {
      out += part->flat_;
    }
  }
  flat_ = std::move(out);
  left_ = right_ = nullptr;
}

Str* Machine::str(std::string_view utf8) { return str(utf8_to_utf16(std::string(utf8))); }

Str* Machine::intern(const std::u16string& s) {
  auto it = interned_.find(s);
  if (it != interned_.end()) return it->second;
  Str* p = str(s);
  p->interned = true;
  interned_.emplace(s, p);
  return p;
}

Str* Machine::intern(std::string_view ascii) { return intern(utf8_to_utf16(std::string(ascii))); }

Namespace* Machine::ns(uint8_t kind, Str* uri) {
  // Namespace, PackageNamespace and ExplicitNamespace with one URI are the
  // same namespace for lookup; the others keep their kind apart.
  char16_t tag = u'P';
  if (kind == kNsPackageInternal) tag = u'I';
  else if (kind == kNsProtected) tag = u'R';
  else if (kind == kNsStaticProtected) tag = u'S';
  std::u16string key(1, tag);
  key += uri->text();
  auto it = namespaces_.find(key);
  if (it != namespaces_.end()) return it->second;
  ns_store_.push_back(std::make_unique<Namespace>());
  Namespace* n = ns_store_.back().get();
  n->kind = kind == kNsNamespace || kind == kNsExplicit ? static_cast<uint8_t>(kNsPackage) : kind;
  n->uri = uri;
  add_root(uri);
  namespaces_.emplace(key, n);
  return n;
}

// --- the collector ---

void Machine::trace_roots() {
  for (Gc* g : pinned_) mark(g);
  for (size_t i = 0; i < sp_; ++i) mark(stack_[i]);
  mark(exception_);
  for (const Value& v : extra_roots) mark(v);
  for (Gc* g : frame_roots_) mark(g);
  if (trace_embedding) trace_embedding();
  for (auto& t : timers_) {
    mark(t.fn);
    for (auto& a : t.args) mark(a);
  }
  mark(builtin_global_);
  for (Class* c : builtins_) mark(c);
  for (auto& u : units_) {
    for (Str* s : u->strings) mark(s);
    for (Class* c : u->classes) mark(c);
    for (auto& s : u->scripts) { mark(s.global); mark(s.scope); }
    for (auto& m : u->methods) { mark(m.owner); mark(m.scope); mark(m.name); }
  }
  for (auto& m : natives_) { mark(m->owner); mark(m->name); }
  for (auto& [name, list] : globals_) {
    mark(name);
    for (auto& e : list) mark(e.global);
  }
  Str** names = reinterpret_cast<Str**>(&n);
  for (size_t i = 0; i < sizeof(n) / sizeof(Str*); ++i) mark(names[i]);
}

bool Machine::out_of_memory() {
  MemoryBudget& memory = *options_.memory;
  // The error object itself, or an error already on its way out.
  if (raising_out_of_memory_ || thrown_) return false;
  size_t cap = memory.cap();
  if (!memory.reached()) {
    memory.set_reached();
    if (options_.on_warning)
      options_.on_warning("the movie reached its memory cap of " + std::to_string(cap >> 20) +
                          " MiB; what it allocates past it raises Error #1000");
  }
  raising_out_of_memory_ = true;
  throw_error(ErrorCode::OutOfMemory);
  raising_out_of_memory_ = false;
  if (memory_limit_ > cap && memory.used() > memory_limit_) {
    // Even the room given to handlers is spent: end the script as a
    // timeout does, uncatchably.
    terminating_ = true;
  } else {
    // Room for the handler to report and let go of what it holds.
    memory_limit_ = cap + std::max<size_t>(cap / 16, 1u << 20);
  }
  return false;
}

void Machine::collect_if_grown() {
  if (heap_count_ >= collect_at_ || collection_due_) collect();
}

void Machine::collect() {
  if (depth_ > 0) {
    collection_due_ = true;
    return;
  }
  collect_now();
}

void Machine::collected_object_reached() {
  std::fprintf(stderr, "collector stress: a collected object is reachable again\n");
  std::abort();
}

void Machine::collect_at_safe_point() {
  if (stress_every_ && ++stress_count_ % stress_every_ != 0) return;
  if (depth_ > 0) ++collections_in_scripts_;
  collect_now();
}

void Machine::collect_now() {
  trace_roots();
  while (!gray_.empty()) {
    Gc* g = gray_.back();
    gray_.pop_back();
    g->trace(*this);
  }
  Gc** link = &heap_;
  while (Gc* g = *link) {
    if (g->gc_mark) {
      g->gc_mark = false;
      link = &g->gc_next;
      continue;
    }
    *link = g->gc_next;
    if (g->gc_is_str && static_cast<Str*>(g)->interned) interned_.erase(static_cast<Str*>(g)->text());
    --heap_count_;
    if (stress_every_) {
      g->gc_dead = true;
      g->poison();
      graveyard_.push_back(g);
    } else {
      delete g;
    }
  }
  // Slots above the stack top held values of frames that returned: cleared,
  // so a frame entered later never holds what this collection freed.
  if (stack_high_ > sp_) std::fill(stack_.begin() + static_cast<long>(sp_), stack_.begin() + static_cast<long>(stack_high_), Value());
  stack_high_ = sp_;
  // The next collection waits until the heap has doubled: a large program's
  // live objects are not walked again every idle frame.
  collect_at_ = std::max(kMinCollectHeap, heap_count_ * 2);
  script_collect_at_ = std::max(kMinScriptCollectHeap, heap_count_ * 2);
  collection_due_ = stress_every_ != 0;
  if (options_.memory) {
    // Near the cap the next collection comes sooner, so garbage is gone
    // before Error #1000 is raised for it.
    size_t used = options_.memory->used(), cap = options_.memory->cap();
    collect_at_bytes_ = std::max(kMinCollectBytes, used * 2);
    if (collect_at_bytes_ > cap * 3 / 4) collect_at_bytes_ = std::max(cap * 3 / 4, used + (cap > used ? (cap - used) / 2 : 0));
  }
}

}  // namespace brelvin::avm2
