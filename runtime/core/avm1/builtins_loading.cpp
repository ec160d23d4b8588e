// LoadVars and XML loading, and loadVariables into a clip, through the
// stage's loading service. What arrives goes to the object's onHTTPStatus,
// then onData (the text, or undefined after a failure), whose built-in form
// decodes or parses it, sets `loaded` and calls onLoad(success).
#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/loading.h"
#include "avm1/ops.h"
#include "display/url_variables.h"

namespace brelvin::avm1 {

namespace {

Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// Objects with a load running, by id, so collection keeps them.
Object* in_flight(Machine& m) {
  Object* table = m.get(m.protos.load_vars, "__loading").as_object();
  if (!table) {
    table = m.new_object(nullptr);
    m.define(m.protos.load_vars, "__loading", Value::object(table), kDontEnum);
  }
  return table;
}

// Drops a leading UTF-8 byte order mark, which would otherwise become part of the first variable
// name or the XML text. The bytes EF BB BF 61 give "a"; a body under three bytes is taken whole.
std::string body_text(const std::vector<uint8_t>& body) {
  size_t skip = body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF ? 3 : 0;
  return std::string(body.begin() + long(skip), body.end());
}

// onHTTPStatus, the byte counts, then onData with the text or undefined.
void deliver(Machine& m, Object* target, const display::LoadResult& r) {
  Value status = Value::number(r.http_status);
  m.call_method(target, "onHTTPStatus", &status, 1);
  m.put(target, "_bytesLoaded", Value::number(double(r.loaded)));
  // A negative total means the size was not known, so the bytes received stand in for it. Both
  // counts are stored before onData, so handlers can already read them.
  m.put(target, "_bytesTotal", Value::number(double(r.total < 0 ? r.loaded : r.total)));
  // A successful but empty body gives an empty string, not undefined, so onData still treats it as
  // a success.
  Value data = r.ok() ? m.text(body_text(r.body)) : Value();
  m.call_method(target, "onData", &data, 1);
}

// load(url) and sendAndLoad(url, target[, method]): what the object sends is
// its toString(); the answer goes to `target`.
Value load_into(Machine& m, Object* self, Object* target, std::string url, bool send, std::string method) {
  if (!self || !target || url.empty()) return Value::boolean(false);
  display::LoadRequest request;
  request.url = std::move(url);
  if (send) {
    Value text;
    m.call_method(self, "toString", nullptr, 0, &text);
    std::string body = m.to_string(text);
    if (method == "GET") {
      // The data joins any query already in the URL: "a?x=1" with "y=2" becomes "a?x=1&y=2", while
      // plain "a" becomes "a?y=2". An empty body leaves the URL untouched.
      if (!body.empty()) request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + body;
    } else {
      request.method = "POST";
      request.body.assign(body.begin(), body.end());
      Value type = m.get(self, "contentType");
      request.headers.emplace_back("Content-Type",
                                   type.is_undefined() ? "application/x-www-form-urlencoded" : m.to_string(type));
    }
  }
  // Cleared on the target before the load starts, so a target used again does not still show the
  // previous result while it waits.
  m.put(target, "loaded", Value::boolean(false));
  start_script_load(m, target, std::move(request), deliver);
  return Value::boolean(true);
}

// Case does not matter, and whatever is not GET becomes POST: "get" gives GET, "put" gives POST.
// The cast to unsigned char is needed because toupper is undefined for negative values.
std::string method_arg(Machine& m, const Value* args, int argc, int i) {
  std::string method = argc > i ? m.to_string(args[i]) : "POST";
  for (char& c : method) c = char(std::toupper(static_cast<unsigned char>(c)));
  return method == "GET" ? "GET" : "POST";
}

Value load(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  return load_into(m, o, o, m.to_string(arg(args, argc, 0)), false, "GET");
}

Value send_and_load(Machine& m, Value self, const Value* args, int argc) {
  return load_into(m, self.as_object(), arg(args, argc, 1).as_object(), m.to_string(arg(args, argc, 0)), true,
                   method_arg(m, args, argc, 2));
}

// Returns what deliver stored, so on an object that has had no load finish this is normally
// undefined.
Value bytes_loaded(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  return o ? m.get(o, "_bytesLoaded") : Value();
}

Value bytes_total(Machine& m, Value self, const Value*, int) {
  Object* o = self.as_object();
  return o ? m.get(o, "_bytesTotal") : Value();
}

Value load_vars_add_header(Machine& m, Value, const Value*, int) {
  host_of(m).stage().warn("not supported yet: LoadVars.addRequestHeader");
  return Value();
}

Value xml_add_header(Machine& m, Value, const Value*, int) {
  host_of(m).stage().warn("not supported yet: XML.addRequestHeader");
  return Value();
}

// The flag is set before onLoad runs, so a handler reading `loaded` sees the same outcome as its
// argument.
void finish_load(Machine& m, Object* self, bool ok) {
  m.put(self, "loaded", Value::boolean(ok));
  Value success = Value::boolean(ok);
  m.call_method(self, "onLoad", &success, 1);
}

// The built-in onData of LoadVars: decode, then onLoad.
Value load_vars_on_data(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  Value src = arg(args, argc, 0);
  if (src.is_undefined()) {
    finish_load(m, o, false);
    return Value();
  }
  Value decode = src;
  m.call_method(o, "decode", &decode, 1);
  finish_load(m, o, true);
  return Value();
}

// The built-in onData of XML: parse, then onLoad.
Value xml_on_data(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  Value src = arg(args, argc, 0);
  if (src.is_undefined()) {
    finish_load(m, o, false);
    return Value();
  }
  m.call_method(o, "parseXML", &src, 1);
  finish_load(m, o, true);
  return Value();
}

}  // namespace

// Starts a load and returns its id; done runs once the load completes, after success or failure
// alike, and must check the result itself. The machine has to outlive the load, as the callback
// keeps a pointer to it.
uint32_t start_script_load(Machine& m, Object* owner, display::LoadRequest request, LoadDone done) {
  display::Stage& stage = host_of(m).stage();
  Object* keep = in_flight(m);
  // The callback is built before start() returns the id, so both share this cell, which is filled
  // in afterwards.
  auto id = std::make_shared<uint32_t>(0);
  display::LoadCallbacks cb;
  Machine* mp = &m;
  // The owner is captured as a bare pointer, which the collector cannot see; the in_flight entry
  // is what keeps it alive while the load runs.
  cb.on_complete = [mp, owner, id, done](const display::LoadResult& r) {
    Machine& m = *mp;
    std::string key = "#" + std::to_string(*id);
    m.remove(in_flight(m), key);
    if (!r.ok()) host_of(m).stage().warn("load failed: " + r.final_url + (r.message.empty() ? "" : " (" + r.message + ")"));
    done(m, owner, r);
  };
  *id = stage.loads().start(std::move(request), std::move(cb));
  // The key is the id with a "#" in front, such as "#7", and must match the one the callback
  // removes.
  m.put(keep, "#" + std::to_string(*id), Value::object(owner));
  return *id;
}

void decode_into(Machine& m, Object* target, std::string_view text) {
  for (auto& [name, value] : display::decode_variables(text)) m.put(target, name, m.text(value));
}

void install_loading(Machine& m) {
  // LoadVars and XML share the loading methods and differ in onData, where the text is either
  // decoded or parsed.
  for (Object* proto : {m.protos.load_vars, m.protos.xml}) {
    m.define_native(proto, "load", load);
    m.define_native(proto, "sendAndLoad", send_and_load);
    m.define_native(proto, "getBytesLoaded", bytes_loaded);
    m.define_native(proto, "getBytesTotal", bytes_total);
  }
  m.define_native(m.protos.load_vars, "addRequestHeader", load_vars_add_header);
  m.define_native(m.protos.xml, "addRequestHeader", xml_add_header);
  m.define_native(m.protos.load_vars, "onData", load_vars_on_data);
  m.define_native(m.protos.xml, "onData", xml_on_data);
}

}  // namespace brelvin::avm1
