// flash.net: navigateToURL and lasting SharedObjects; the loaders are in
// net_loading.
#include "avm2/amf3.h"
#include "avm2/flash/class_support.h"
#include "avm2/flash/net_loading.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

Value navigate_to_url(Machine& m, Value, const Value* a, uint32_t n) {
  DisplayHost* h = display_host(m);
  std::string url = m.to_utf8(m.get_public(arg(a, n, 0), "url"));
  std::string target = n > 1 && !a[1].is_nullish() ? m.to_utf8(a[1]) : "_blank";
  if (!h || !h->stage() || !h->stage()->navigate(url, target))
    return m.throw_error(ErrorCode::NavigationRefused, {url});
  return Value();
}

// SharedObject: `data` lasts in the embedder's local store, AMF3-encoded;
// one object per key for the whole run, as Flash keeps them.
const char* const kStoreKey = "\x01key";

display::LocalStore* store_of(Machine& m) {
  display::Stage* st = stage_of(m);
  return st ? st->local_store() : nullptr;
}

std::vector<uint8_t> encoded_data(Machine& m, Value self) {
  std::vector<uint8_t> bytes;
  amf3_write(m, m.get_public(self, "data"), bytes);
  return bytes;
}

Value get_local(Machine& m, Value, const Value* a, uint32_t n) {
  display::Stage* st = stage_of(m);
  std::string local_path = n > 1 && !a[1].is_nullish() ? m.to_utf8(a[1]) : "";
  std::string key = st ? display::shared_object_key(st->movie_url(), m.to_utf8(arg(a, n, 0)), local_path) : "";
  if (key.empty()) return m.throw_error(ErrorCode::SharedObjectRefused);
  Class* cls = m.find_class("flash.net.SharedObject");
  Str* table_key = m.intern("\x01objects");
  Value* table = cls->dyn.find(table_key);
  if (!table || !table->is_object()) {
    cls->dyn.set(table_key, Value::object(m.new_object()));
    table = cls->dyn.find(table_key);
  }
  Str* k = m.intern(utf8_to_utf16(key));
  if (Value* existing = table->o->dyn.find(k)) return *existing;
  Value so = Value::object(m.instantiate(cls));
  Value data;
  std::vector<uint8_t> bytes;
  if (display::LocalStore* store = store_of(m); store && store->read(key, bytes)) {
    uint32_t pos = 0;
    data = amf3_read(m, bytes, pos);
    // A damaged record is a fresh start, not an error for the movie.
    if (m.thrown()) (void)m.take_exception();
  }
  if (!data.is_object()) data = Value::object(m.new_object());
  m.set_public(so, "data", data);
  m.set_public(so, kStoreKey, Value::string(m.str(std::string_view(key))));
  table->o->dyn.set(k, so);
  return so;
}

// "flushed" once the store kept the data; Error #2130 when it did not (no
// lasting storage here, over the size cap, storage full).
Value so_flush(Machine& m, Value self, const Value*, uint32_t) {
  display::LocalStore* store = store_of(m);
  std::vector<uint8_t> bytes = encoded_data(m, self);
  if (!store || !store->write(m.to_utf8(m.get_public(self, kStoreKey)), bytes))
    return m.throw_error(ErrorCode::FlushFailed);
  return Value::string(m.intern("flushed"));
}

Value so_clear(Machine& m, Value self, const Value*, uint32_t) {
  if (display::LocalStore* store = store_of(m)) store->remove(m.to_utf8(m.get_public(self, kStoreKey)));
  m.set_public(self, "data", Value::object(m.new_object()));
  return Value();
}

Value so_size(Machine& m, Value self, const Value*, uint32_t) {
  return Value::number(double(encoded_data(m, self).size()));
}

}  // namespace

void install_net(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  install_net_loading(m);
  m.global_function("flash.net", "navigateToURL", navigate_to_url);
  Class* shared = m.define_class("flash.net", "SharedObject", object);
  declare_members(m, shared, {
      Member::static_method("getLocal", get_local),
      Member::method("flush", so_flush),
      Member::method("clear", so_clear),
      Member::getter("size", so_size),
  });
}

}  // namespace brelvin::avm2
