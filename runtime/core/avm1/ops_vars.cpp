// Variables, members, clip properties by number, enumeration.
#include <cmath>

#include "avm1/ops.h"
#include "avm1/display_bridge.h"

namespace brelvin::avm1::ops {

namespace {

// GetProperty / SetProperty numbers, in the order the format lists them.
const char* const kPropertyNames[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name",
    "_droptarget", "_url", "_highquality", "_focusrect", "_soundbuftime", "_quality",
    "_xmouse", "_ymouse",
};

// An object is used as it is, and other values are read as a path, where empty text means the
// frame's own target. The result can be null, which both callers check.
Object* property_target(Machine& m, Frame& f, const Value& v) {
  if (v.is_object()) return v.o;
  std::string path = m.to_string(v);
  return path.empty() ? f.target : m.resolve_target(f, path);
}

const char* property_name(Machine& m, const Value& index) {
  double n = m.to_number(index);
  // Written so that NaN fails too. The table has 22 names, so 21 is the last valid index; 6.9 is
  // cut to 6 and names _alpha.
  if (!(n >= 0 && n < double(std::size(kPropertyNames)))) return nullptr;
  return kPropertyNames[size_t(n)];
}

// An array element by number without making the name's text.
bool array_slot(const Value& obj, const Value& name, Value*& slot) {
  if (!obj.is_object() || obj.o->cls() != Class::Array || !name.is_number()) return false;
  auto* a = static_cast<Array*>(obj.o);
  double n = name.n;
  // Only a whole number inside the array qualifies. With 3 elements, the indexes 3, -1 and 1.5 are
  // refused and handled as ordinary member names.
  if (!(n >= 0 && n < double(a->items.size())) || n != std::floor(n)) return false;
  // Points into the vector, so it must be used before anything can resize the array; both callers
  // use it at once.
  slot = &a->items[size_t(n)];
  return true;
}

Value member_of(Machine& m, const Value& obj, const Name& name) {
  if (obj.is_object() && obj.o->cls() == Class::Super) {
    auto* s = static_cast<Super*>(obj.o);
    // Starts above the running method's prototype, like call_super, but keeps the instance as the
    // receiver.
    return m.get(s->home ? s->home->proto() : nullptr, name, s->self, nullptr);
  }
  return m.get_value(obj, name);
}

void push_names(Machine& m, Object* obj) {
  // The null goes in first and marks the end for the loop popping the names, so it is pushed even
  // when there is no object.
  m.push(Value::null());
  if (!obj) return;
  std::vector<Str*> names;
  m.enumerate(obj, names);
  // Pushed backwards so that the first name ends up on top: for a and b the stack holds null, b,
  // a.
  for (size_t i = names.size(); i-- > 0;) m.push(Value::string(names[i]));
}

}  // namespace

Value get_member(Machine& m, const Value& obj, const Value& name) {
  Value* slot;
  if (array_slot(obj, name, slot)) return *slot;
  Str* n = m.to_str(name);
  return member_of(m, obj, n);
}

void GetVariable(Machine& m, Frame& f, const Insn& in) {
  Str* name = m.to_str(m.pop());
  // Passes the cache entry that fast::GetVariable tests for this instruction.
  m.push(m.get_variable(f, name, f.code->var_caches[in.b]));
}

void SetVariable(Machine& m, Frame& f, const Insn& in) {
  Value v = m.pop();
  Str* name = m.to_str(m.pop());
  // Turning the name into text can be stopped by a limit; the name is then not reliable, so
  // nothing is stored.
  if (!m.aborted()) m.set_variable(f, name, v, f.code->var_caches[in.b]);
}

void DefineLocal(Machine& m, Frame& f, const Insn&) {
  Value v = m.pop();
  Str* name = m.to_str(m.pop());
  // Inside a function locals belong to the activation; elsewhere they become members of the target
  // clip, or of the global object if there is none.
  Object* locals = f.activation ? f.activation : f.target;
  if (!locals) locals = m.global;
  m.put(locals, name, v);
}

void DefineLocal2(Machine& m, Frame& f, const Insn&) {
  Str* name = m.to_str(m.pop());
  Object* locals = f.activation ? f.activation : f.target;
  // A declaration without a value must not reset a variable that already exists. Only the object's
  // own properties count, so an inherited one of the same name is hidden by a new undefined.
  if (locals && !locals->props().find(name, m.fold_case()))
    m.put(locals, name, Value());
}

void Delete(Machine& m, Frame&, const Insn&) {
  Str* name = m.to_str(m.pop());
  Object* obj = m.pop().as_object();
  m.push(Value::boolean(m.remove(obj, name)));
}

void Delete2(Machine& m, Frame& f, const Insn&) {
  Str* name = m.to_str(m.pop());
  for (Scope* s = f.scope; s; s = s->parent) {
    // The innermost scope holding the name decides, even if the removal fails there; a variable of
    // the same name further out is left alone.
    if (s->object->props().find(name, m.fold_case())) {
      m.push(Value::boolean(m.remove(s->object, name)));
      return;
    }
  }
  m.push(Value::boolean(false));
}

void GetMember(Machine& m, Frame&, const Insn&) {
  Value name = m.pop();
  Value obj = m.pop();
  m.push(get_member(m, obj, name));
}

void SetMember(Machine& m, Frame&, const Insn&) {
  Value v = m.pop();
  Value name = m.pop();
  Value obj = m.pop();
  Value* slot;
  // Replaces an existing element directly. Assigning at the array's length finds no slot and goes
  // on to m.put.
  if (array_slot(obj, name, slot)) {
    *slot = v;
    return;
  }
  Object* o = obj.as_object();
  if (!o) return;  // members set on primitives vanish with the temporary wrapper
  Str* n = m.to_str(name);
  if (!m.aborted()) m.put(o, n, v);
}

void GetProperty(Machine& m, Frame& f, const Insn&) {
  Value index = m.pop();
  Object* obj = property_target(m, f, m.pop());
  const char* name = property_name(m, index);
  // A missing target or an unknown number reads as undefined, so one value is pushed in every
  // case.
  m.push(obj && name ? m.get(obj, name) : Value());
}

void SetProperty(Machine& m, Frame& f, const Insn&) {
  Value v = m.pop();
  Value index = m.pop();
  Object* obj = property_target(m, f, m.pop());
  const char* name = property_name(m, index);
  if (obj && name) m.put(obj, name, v);
}

void TargetPath(Machine& m, Frame&, const Insn&) {
  Object* obj = m.pop().as_object();
  // Only clips have a target path; any other value gives undefined.
  if (!obj || obj->cls() != Class::Clip) {
    m.push(Value());
    return;
  }
  std::string text;
  obj->default_text(m, text);
  m.push(m.text(text));
}

void Enumerate(Machine& m, Frame& f, const Insn&) {
  Str* name = m.to_str(m.pop());
  push_names(m, m.get_variable(f, name).as_object());
}

// Takes the value itself from the stack, where Enumerate takes the name of a variable.
void Enumerate2(Machine& m, Frame&, const Insn&) { push_names(m, m.to_object(m.pop())); }

}  // namespace brelvin::avm1::ops
