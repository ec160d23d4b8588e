// JSON.parse and JSON.stringify.
#include <algorithm>
#include <cmath>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Nesting past this (in values written or revived) is a stack overflow
// error; text nested past it is not JSON this parser reads.
constexpr size_t kMaxJsonDepth = 512;

// Recursive descent over s, with p as the one shared cursor. Failure is sticky: once fail is set,
// callers return at once, so the value handed back means nothing unless fail is still false. It
// holds references, so the machine and the text must outlive it.
struct JsonParser {
  Machine& m;
  const std::u16string& s;
  size_t p = 0;
  size_t depth = 0;
  bool fail = false;

  void ws() { while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p; }
  Value error() { fail = true; return Value(); }
  Value value() {
    ws();
    // Depth counts values still being read, scalars included, so the 1 in [[1]] is read at depth
    // 3. It is lowered only on success, because a failure ends the whole parse.
    if (p >= s.size() || ++depth > kMaxJsonDepth) return error();
    Value r;
    char16_t c = s[p];
    if (c == '{') {
      ++p;
      Object* o = m.new_object();
      ws();
      if (p < s.size() && s[p] == '}') { ++p; r = Value::object(o); }
      else for (;;) {
        ws();
        if (p >= s.size() || s[p] != '"') return error();
        Str* k = string();
        if (fail) return Value();
        ws();
        if (p >= s.size() || s[p] != ':') return error();
        ++p;
        Value v = value();
        if (fail) return Value();
        o->dyn.set(m.intern(k->text()), v);
        ws();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == '}') { ++p; break; }
        return error();
      }
      r = Value::object(o);
    } else if (c == '[') {
      ++p;
      Array* a = m.new_array();
      ws();
      if (p < s.size() && s[p] == ']') ++p;
      else for (;;) {
        // Each element must be followed by a comma or the closing bracket. After a comma another
        // value is required, so [1,] fails on the bracket.
        Value v = value();
        if (fail) return Value();
        a->items.push_back(v);
        ws();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == ']') { ++p; break; }
        return error();
      }
      r = Value::object(a);
    } else if (c == '"') {
      Str* str = string();
      r = fail ? Value() : Value::string(str);
    } else if (s.compare(p, 4, u"true") == 0) { p += 4; r = Value::boolean(true); }
    else if (s.compare(p, 5, u"false") == 0) { p += 5; r = Value::boolean(false); }
    else if (s.compare(p, 4, u"null") == 0) { p += 4; r = Value::null(); }
    else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t b = p;
      if (s[p] == '-') ++p;
      while (p < s.size() && ((s[p] >= '0' && s[p] <= '9') || s[p] == '.' || s[p] == 'e' || s[p] == 'E' || s[p] == '+' || s[p] == '-')) ++p;
      double d = string_to_number(s.substr(b, p - b));
      if (std::isnan(d)) return error();
      r = Value::number(d);
    } else {
      return error();
    }
    --depth;
    return r;
  }
  // Expects p on the opening quote and leaves it just past the closing one. On failure it returns
  // null with fail set, so callers must test fail before using the result.
  Str* string() {
    ++p;
    std::u16string out;
    while (p < s.size() && s[p] != '"') {
      char16_t c = s[p++];
      if (c < 0x20) { fail = true; return nullptr; }
      if (c != '\\') { out.push_back(c); continue; }
      if (p >= s.size()) { fail = true; return nullptr; }
      char16_t e = s[p++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (p + 4 > s.size()) { fail = true; return nullptr; }
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            char16_t h = s[p++];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) { fail = true; return nullptr; }
            v = v * 16 + d;
          }
          out.push_back(static_cast<char16_t>(v));
          break;
        }
        // The escaped quote, backslash and slash stand for themselves.
        default: out.push_back(e);
      }
    }
    if (p >= s.size()) { fail = true; return nullptr; }
    ++p;
    return m.str(std::move(out));
  }
};

// Revives bottom-up: the children are replaced first, then the reviver is called on the value that
// contains them, with its holder and key. The caller stores the result, so a null key or value is
// never written here.
Value json_revive(Machine& m, Value holder, Str* key, Value reviver, size_t depth = 0) {
  if (depth > kMaxJsonDepth) return m.throw_error(ErrorCode::StackOverflow);
  Value v = m.get_property(holder, m.public_name(key));
  if (v.is_object() && (v.o->otype == OType::Array || v.o->otype == OType::Plain)) {
    if (v.o->otype == OType::Array) {
      auto& items = static_cast<Array*>(v.o)->items;
      for (size_t i = 0; i < items.size() && !m.thrown(); ++i)
        items[i] = json_revive(m, v, m.intern(m.to_string(Value::integer(static_cast<int32_t>(i)))->text()), reviver, depth + 1);
    } else {
      // The keys are copied first because removing entries, or the reviver itself, can change
      // dyn.entries during the walk.
      std::vector<Str*> keys;
      for (auto& e : v.o->dyn.entries) if (e.key) keys.push_back(e.key);
      for (Str* k : keys) {
        Value nv = json_revive(m, v, k, reviver, depth + 1);
        if (m.thrown()) return Value();
        if (nv.is_undefined()) v.o->dyn.remove(k); else v.o->dyn.set(k, nv);
      }
    }
  }
  if (m.thrown()) return Value();
  Value args[2] = {Value::string(key), v};
  return m.call(reviver, holder, args, 2);
}

Value json_parse(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string text = m.to_string(arg(a, n, 0))->text();
  JsonParser jp{m, text};
  Value v = jp.value();
  jp.ws();
  // The parser stops after one value, so the cursor must have reached the end. For "1 2" it halts
  // at 2 of 3 and the text is rejected.
  if (jp.fail || jp.p != text.size()) return m.throw_error(ErrorCode::InvalidJson);
  Value reviver = arg(a, n, 1);
  if (m.is_callable(reviver)) {
    // The reviver needs a holder even for the outermost value, so that value is put under the
    // empty name of a temporary object.
    Object* root = m.new_object();
    root->dyn.set(m.n.empty, v);
    return json_revive(m, Value::object(root), m.n.empty, reviver);
  }
  return v;
}

std::u16string json_quote(const std::u16string& s) {
  std::u16string out = u"\"";
  for (char16_t c : s) {
    switch (c) {
      case '"': out += u"\\\""; break;
      case '\\': out += u"\\\\"; break;
      case '\n': out += u"\\n"; break;
      case '\r': out += u"\\r"; break;
      case '\t': out += u"\\t"; break;
      case '\b': out += u"\\b"; break;
      case '\f': out += u"\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          // The escape takes six characters and a terminator, which fits in the eight bytes.
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += utf8_to_utf16(buf);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + u"\"";
}

struct JsonWriter {
  Machine& m;
  Value replacer;
  std::vector<Str*> allow;
  std::u16string gap;
  std::vector<Object*> stack;

  // Appends the text of v to out. False means one of two things: an exception is pending, or the
  // value has no JSON form (undefined or callable). Callers must check m.thrown() to tell them
  // apart.
  bool write(Value holder, Str* key, Value v, const std::u16string& indent, std::u16string& out) {
    if (v.is_object()) {
      // toJSON runs before the replacer, which therefore sees its result. Either may change the
      // kind of v, so the switch comes after both. An exception from looking up toJSON is dropped,
      // while one from calling it ends the write.
      Value f = m.get_public(v, "toJSON");
      if (m.thrown()) { m.take_exception(); f = Value(); }
      if (m.is_callable(f)) {
        Value k = Value::string(key);
        v = m.call(f, v, &k, 1);
        if (m.thrown()) return false;
      }
    }
    if (m.is_callable(replacer)) {
      Value args[2] = {Value::string(key), v};
      v = m.call(replacer, holder, args, 2);
      if (m.thrown()) return false;
    }
    switch (v.kind) {
      case Kind::Null: out += u"null"; return true;
      case Kind::Boolean: out += v.b ? u"true" : u"false"; return true;
      case Kind::Int: case Kind::Number:
        out += std::isfinite(v.as_double()) ? m.to_string(v)->text() : u"null";
        return true;
      case Kind::String: out += json_quote(v.s->text()); return true;
      case Kind::Undefined: return false;
      case Kind::Object: break;
    }
    if (m.is_callable(v)) return false;
    // The stack holds only the containers now being written, so an object that appears twice side
    // by side is written twice, and only one inside itself is cyclic.
    for (Object* o : stack)
      if (o == v.o) { m.throw_error(ErrorCode::CyclicJson); return false; }
    if (stack.size() >= kMaxJsonDepth) { m.throw_error(ErrorCode::StackOverflow); return false; }
    stack.push_back(v.o);
    std::u16string inner = indent + gap;
    std::u16string sep = gap.empty() ? u"," : u",\n" + inner;
    std::u16string open = gap.empty() ? u"" : u"\n" + inner;
    std::u16string close = gap.empty() ? u"" : u"\n" + indent;
    if (v.o->otype == OType::Array || v.o->otype == OType::Vector) {
      // A copy, since toJSON or the replacer can alter the array while its elements are being
      // written.
      auto items = static_cast<Array*>(v.o)->items;
      out += u"[";
      if (!items.empty()) out += open;
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        if (!write(v, m.intern(m.to_string(Value::integer(static_cast<int32_t>(i)))->text()), items[i], inner, out)) {
          if (m.thrown()) return false;
          // An element without a JSON form still needs its place, or later ones would shift: [1,
          // undefined, 2] becomes [1,null,2].
          out += u"null";
        }
      }
      if (!items.empty()) out += close;
      out += u"]";
    } else {
      out += u"{";
      bool first = true;
      std::vector<std::pair<Str*, Value>> props;
      if (!allow.empty()) {
        // A listed name is looked up whether or not the object has it; an undefined result is
        // dropped in the loop below.
        for (Str* k : allow) props.emplace_back(k, m.get_property(v, m.public_name(k)));
      } else {
        for (auto& e : v.o->dyn.entries) if (e.key && e.enumerable) props.emplace_back(e.key, e.value);
        if (v.o->cls && v.o->cls->builtin == 0 && v.o->traits) {
          // Class instances show their public variables and getters.
          for (auto& [name, list] : v.o->traits->names)
            for (const Binding& b : list)
              if (b.ns == m.public_ns() && (b.kind == BindKind::Slot || b.kind == BindKind::Const || (b.kind == BindKind::Accessor && b.getter)))
                props.emplace_back(name, m.get_property(v, m.public_name(name)));
        }
      }
      for (auto& [k, pv] : props) {
        // Name and value are built in a separate string, so a property that is left out leaves
        // neither its name nor a separator in out. The first one kept gets open instead of sep,
        // and if none is kept the result is {}.
        std::u16string item = json_quote(k->text()) + (gap.empty() ? u":" : u": ");
        if (!write(v, k, pv, inner, item)) {
          if (m.thrown()) return false;
          continue;
        }
        out += first ? open : sep;
        first = false;
        out += item;
      }
      if (!first) out += close;
      out += u"}";
    }
    // Reached only on success. The error returns above skip it, as the pending exception then ends
    // every outer write too.
    stack.pop_back();
    return true;
  }
};

Value json_stringify(Machine& m, Value, const Value* a, uint32_t n) {
  // The second argument serves two roles: write calls it if it is callable, and an array instead
  // fills allow, which limits the names written for every object at any depth.
  JsonWriter w{m, arg(a, n, 1), {}, {}, {}};
  Value r = arg(a, n, 1);
  if (r.is_object() && r.o->otype == OType::Array)
    for (const Value& k : static_cast<Array*>(r.o)->items) w.allow.push_back(m.intern(m.to_string(k)->text()));
  Value space = arg(a, n, 2);
  // The width is clamped to 0 to 10 and then truncated: 3.7 gives three spaces, 25 gives ten and
  // -1 none. An empty gap selects the compact form.
  if (space.is_number()) w.gap = std::u16string(static_cast<size_t>(std::max(0.0, std::min(10.0, space.as_double()))), ' ');
  else if (space.is_string()) w.gap = space.s->text().substr(0, 10);
  // Gives the replacer a holder for the outermost value, as json_parse does for the reviver.
  Object* root = m.new_object();
  root->dyn.set(m.n.empty, arg(a, n, 0));
  std::u16string out;
  if (!w.write(Value::object(root), m.n.empty, arg(a, n, 0), u"", out)) return m.thrown() ? Value() : Value();
  return Value::string(m.str(std::move(out)));
}

}  // namespace

void install_json(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* json = m.define_class("", "JSON", object);
  m.static_method(json, "parse", json_parse);
  m.static_method(json, "stringify", json_stringify);
}

}  // namespace brelvin::avm2
