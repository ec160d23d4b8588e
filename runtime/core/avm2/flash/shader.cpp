// flash.display.Shader and flash.filters.ShaderFilter: movies may make
// them, but pixel shaders are not run; giving one code or using one warns
// once and changes nothing.
#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

Value shader_unsupported(Machine& m, Value, const Value*, uint32_t) {
  m.warn_once("not supported yet: flash.display.Shader");
  return Value::null();
}

// new Shader() and new ShaderFilter() are fine; the code or shader they are
// given is what cannot be used.
Value shader_init(Machine& m, Value self, const Value* a, uint32_t n) {
  if (!arg(a, n, 0).is_nullish()) shader_unsupported(m, self, a, n);
  return Value();
}

}  // namespace

void install_shader(Machine& m) {
  Class* shader = m.define_class("flash.display", "Shader", m.builtin(Builtin::Object));
  shader->native_init = shader_init;
  declare_members(m, shader, {
      Member::property("byteCode", shader_unsupported, shader_unsupported),
      Member::property("data", shader_unsupported, shader_unsupported),
      Member::property("precisionHint", shader_unsupported, shader_unsupported),
  });
  Class* filter = m.define_class("flash.filters", "ShaderFilter", m.find_class("flash.filters.BitmapFilter"));
  filter->native_init = shader_init;
  declare_members(m, filter, {
      Member::property("shader", shader_unsupported, shader_unsupported),
      Member::method("clone", shader_unsupported),
  });
}

}  // namespace brelvin::avm2
