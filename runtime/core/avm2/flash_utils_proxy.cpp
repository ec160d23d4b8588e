// flash.utils.Proxy: an object whose subclass answers, in the flash_proxy
// namespace, every name its own traits do not declare — getProperty,
// setProperty, hasProperty, deleteProperty, callProperty, and the for-in
// protocol nextNameIndex / nextName / nextValue.
#include "builtins.h"

namespace brelvin::avm2 {

namespace {

constexpr std::u16string_view kProxyUri = u"http://www.adobe.com/2006/actionscript/flash/proxy";

struct ProxyObj : Object {
  // The subclass's method of that name in the flash_proxy namespace, or
  // null when it does not override it.
  Method* hook(Machine& m, const char* name) {
    auto it = traits->names.find(m.intern(name));
    if (it == traits->names.end()) return nullptr;
    for (const Binding& b : it->second)
      if (b.kind == BindKind::Method && b.ns && b.ns->uri && b.ns->uri->text() == kProxyUri) return b.method;
    return nullptr;
  }

  Value run(Machine& m, const char* name, const Value* args, uint32_t argc) {
    Method* fn = hook(m, name);
    if (!fn) return m.throw_error(ErrorCode::ProxyNotImplemented, {name});
    return m.invoke(fn, fn->scope, Value::object(this), args, argc);
  }

  // The name as the hooks receive it: a QName.
  Value qname(Machine& m, const Name& n) {
    Str* local = n.local;
    if (!local) local = m.to_string(n.key.is_undefined() ? Value::integer(static_cast<int32_t>(n.index)) : n.key);
    Str* uri = n.ns_count == 1 && n.ns[0] && n.ns[0]->uri ? n.ns[0]->uri : m.intern("");
    Value parts[2] = {Value::string(uri), Value::string(local)};
    return m.construct(Value::object(m.builtin(Builtin::QName)), parts, 2);
  }

  // Names the class declares are its own; the rest go to the hooks.
  bool declared(const Name& n) { return n.attribute || (n.local && traits->find(n)); }

  bool get_special(Machine& m, const Name& n, Value& out) override {
    if (declared(n)) return false;
    Value name = qname(m, n);
    out = run(m, "getProperty", &name, 1);
    return true;
  }
  bool set_special(Machine& m, const Name& n, Value v) override {
    if (declared(n)) return false;
    Value args[2] = {qname(m, n), v};
    run(m, "setProperty", args, 2);
    return true;
  }
  int has_special(Machine& m, const Name& n) override {
    if (declared(n)) return -1;
    Value name = qname(m, n);
    return m.to_boolean(run(m, "hasProperty", &name, 1)) ? 1 : 0;
  }
  int delete_special(Machine& m, const Name& n) override {
    if (declared(n)) return -1;
    Value name = qname(m, n);
    return m.to_boolean(run(m, "deleteProperty", &name, 1)) ? 1 : 0;
  }
  bool call_special(Machine& m, const Name& n, const Value* args, uint32_t argc, Value& out) override {
    if (declared(n)) return false;
    std::vector<Value> all{qname(m, n)};
    all.insert(all.end(), args, args + argc);
    out = run(m, "callProperty", all.data(), static_cast<uint32_t>(all.size()));
    return true;
  }
  int64_t enum_next(Machine& m, uint32_t i) override {
    if (!hook(m, "nextNameIndex")) return 0;  // nothing to enumerate
    Value at = Value::integer(static_cast<int32_t>(i));
    Value next = run(m, "nextNameIndex", &at, 1);
    return m.thrown() ? 0 : std::max<int64_t>(0, m.to_int32(next));
  }
  Value enum_name(Machine& m, uint32_t i) override {
    Value at = Value::integer(static_cast<int32_t>(i));
    return run(m, "nextName", &at, 1);
  }
  Value enum_value(Machine& m, uint32_t i) override {
    Value at = Value::integer(static_cast<int32_t>(i));
    return run(m, "nextValue", &at, 1);
  }
};

Object* alloc_proxy(Machine& m, Class*) {
  ProxyObj* p = m.alloc<ProxyObj>();
  p->otype = OType::Proxy;
  return p;
}

}  // namespace

void install_proxy(Machine& m) {
  Class* proxy = m.define_class("flash.utils", "Proxy", m.builtin(Builtin::Object), alloc_proxy);
  proxy->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
}

}  // namespace brelvin::avm2
