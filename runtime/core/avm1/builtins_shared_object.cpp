// SharedObject: `data` lasts in the embedder's local store, AMF0-encoded;
// one object per key for the whole run. flush() answers true only once the
// store kept the data (false without lasting storage, or over the cap).
#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "display/local_store.h"
#include "media/amf0.h"

namespace brelvin::avm1 {

namespace {

// The bridge is cast without a check, so the natives below need a machine whose bridge is an
// Avm1Host.
Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// Ends the recursion in to_amf: an object met at depth 32 is not descended into, so a chain of
// references that leads back to itself ends too.
constexpr int kMaxDepth = 32;

// Undefined, functions and objects past the depth limit match no branch and come back as a
// default-constructed amf0::Value.
amf0::Value to_amf(Machine& m, const Value& v, int depth) {
  amf0::Value out;
  if (v.is_number()) {
    out.type = amf0::Type::number;
    out.number = v.n;
  } else if (v.is_boolean()) {
    out.type = amf0::Type::boolean;
    out.number = m.to_bool(v) ? 1 : 0;
  } else if (v.is_string()) {
    out.type = amf0::Type::string;
    out.text = m.to_string(v);
  } else if (v.is_null()) {
    out.type = amf0::Type::null;
  } else if (Object* o = v.as_object(); o && depth < kMaxDepth && o->cls() != Class::Function) {
    if (o->cls() == Class::Array) {
      out.type = amf0::Type::array;
      // Each item yields an entry, even a function, so the indexes of later items do not shift.
      for (const Value& item : static_cast<Array*>(o)->items) out.items.push_back(to_amf(m, item, depth + 1));
    } else {
      out.type = amf0::Type::object;
      std::vector<Str*> names;
      m.enumerate(o, names);
      for (Str* name : names) {
        Value member = m.get(o, name->view());
        // Methods cannot be stored, so a function member is left out along with its name.
        if (member.is_object() && member.o->cls() == Class::Function) continue;
        out.members.emplace_back(std::string(name->view()), to_amf(m, member, depth + 1));
      }
    }
  }
  return out;
}

// Reverses to_amf, except that a stored date comes back as a plain number.
Value from_amf(Machine& m, const amf0::Value& v) {
  switch (v.type) {
    case amf0::Type::number: case amf0::Type::date: return Value::number(v.number);
    case amf0::Type::boolean: return Value::boolean(v.number != 0);
    case amf0::Type::string: return m.text(v.text);
    case amf0::Type::null: return Value::null();
    case amf0::Type::undefined: return Value();
    case amf0::Type::array: {
      Array* a = m.new_array();
      for (const amf0::Value& item : v.items) a->items.push_back(from_amf(m, item));
      // A stored array can carry named members besides its items; these become properties of the
      // new array.
      for (const auto& [name, member] : v.members) m.put(a, name, from_amf(m, member));
      return Value::object(a);
    }
    case amf0::Type::object: {
      Object* o = m.new_object();
      for (const auto& [name, member] : v.members) m.put(o, name, from_amf(m, member));
      return Value::object(o);
    }
  }
  return Value();
}

// Encodes `data` afresh on each call, so flush() and getSize() see changes made up to that moment.
std::vector<uint8_t> encoded_data(Machine& m, Object* so) {
  std::vector<uint8_t> bytes;
  amf0::write_value(to_amf(m, m.get(so, "data"), 0), bytes);
  return bytes;
}

std::string key_of(Machine& m, Object* so) { return m.to_string(m.get(so, "__key")); }

Value so_get_local(Machine& m, Value, const Value* args, int argc) {
  display::Stage& stage = host_of(m).stage();
  // A null or undefined path counts as none, instead of turning into its text.
  std::string local_path = argc > 1 && !args[1].is_nullish() ? m.to_string(args[1]) : "";
  std::string key = display::shared_object_key(stage.movie_url(), m.to_string(arg(args, argc, 0)), local_path);
  // With an empty key the script gets null, and neither the table nor the store is touched.
  if (key.empty()) return Value::null();
  Object* table = m.get(m.protos.shared_object, "__objects").as_object();
  if (!table) {
    table = m.new_object(nullptr);
    m.define(m.protos.shared_object, "__objects", Value::object(table), kDontEnum);
  }
  Value existing = m.get(table, key);
  // A second getLocal for the same key gets the live object, including changes not yet flushed;
  // the store is not read again.
  if (existing.is_object()) return existing;
  Object* so = m.new_object(m.protos.shared_object);
  Value data;
  std::vector<uint8_t> bytes;
  // Without a store, or when the read fails, `data` stays undefined and the script gets a new
  // empty object below.
  if (display::LocalStore* store = stage.local_store(); store && store->read(key, bytes)) {
    Reader in(bytes.data(), bytes.size());
    amf0::Value stored = amf0::read_value(in);
    // A damaged record is a fresh start.
    if (in.ok() && stored.type == amf0::Type::object) data = from_amf(m, stored);
  }
  m.put(so, "data", data.is_object() ? data : Value::object(m.new_object()));
  // The key travels with the object so that flush and clear can find its record; kDontEnum hides
  // it from enumeration.
  m.define(so, "__key", m.text(key), kDontEnum);
  m.put(table, key, Value::object(so));
  return Value::object(so);
}

Value so_flush(Machine& m, Value self, const Value*, int) {
  Object* so = self.as_object();
  display::LocalStore* store = host_of(m).stage().local_store();
  if (!so || !store) return Value::boolean(false);
  return Value::boolean(store->write(key_of(m, so), encoded_data(m, so)));
}

// Drops the stored record and gives the object new, empty `data`. The object stays in the table,
// so a later getLocal returns this same one. A reference to the old `data` that a script still
// holds no longer affects what flush writes.
Value so_clear(Machine& m, Value self, const Value*, int) {
  Object* so = self.as_object();
  if (!so) return Value();
  if (display::LocalStore* store = host_of(m).stage().local_store()) store->remove(key_of(m, so));
  m.put(so, "data", Value::object(m.new_object()));
  return Value();
}

// Counts the AMF0 bytes of `data` as it is now in memory, which can differ from what the store
// last kept.
Value so_get_size(Machine& m, Value self, const Value*, int) {
  Object* so = self.as_object();
  return Value::number(so ? double(encoded_data(m, so).size()) : 0);
}

}  // namespace

void install_shared_object(Machine& m) {
  Object* sp = m.protos.shared_object;
  // The constructor does nothing: usable objects come from getLocal, which gives them `sp` as
  // prototype and sets `data` and `__key`.
  Function* so = define_class(m, m.global, "SharedObject", [](Machine&, Value, const Value*, int) { return Value(); },
                              nullptr, sp);
  m.define_native(so, "getLocal", so_get_local);
  m.define_native(sp, "flush", so_flush);
  m.define_native(sp, "clear", so_clear);
  m.define_native(sp, "getSize", so_get_size);
}

}  // namespace brelvin::avm1
