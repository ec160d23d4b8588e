// Members that exist but do nothing yet: each one in the list is reachable
// where scripts look for it, and warns once per movie in the agreed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avm2/flash/placeholders.h"
#include "avm2/machine.h"

using namespace brelvin::avm2;

namespace {

// The native a script reaches for the placeholder, or null.
Method* resolve(Machine& m, const Placeholder& p) {
  using Kind = Placeholder::Kind;
  // Each kind is looked up by the route a script would take, so a placeholder registered in the
  // wrong place comes back as null here.
  Str* member = m.intern(p.member);
  // A package function must sit in the global object's own traits, under its package namespace;
  // the public name used for class members further down would not match it.
  if (p.kind == Kind::PackageFunction) {
    const Binding* b = m.global_object()->traits->find_local(member, m.ns(kNsPackage, m.intern(p.package)));
    return b ? b->method : nullptr;
  }
  if (p.kind == Kind::ObjectFunction) {
    Function* f = placeholder_function(m, p.qualified_name());
    return f ? f->method : nullptr;
  }
  Class* c = m.find_class(std::string(p.package) + "." + p.class_name);
  if (!c) return nullptr;
  // Instance methods are declared in the class's instance traits; the kinds that remain are static
  // and are looked up in the traits of the class object.
  const Traits& traits = p.kind == Kind::Method ? *c->itraits : *c->ctraits;
  const Binding* b = traits.find(m.public_name(member));
  if (!b) return nullptr;
  return b->method;
}

// Walks the whole table on one machine, so the warning list grows by exactly one for each
// placeholder. For the third entry count is 2, and after its two calls the list must hold 3
// warnings.
TEST(Placeholders, EachWarnsOnceWithItsQualifiedName) {
  std::vector<std::string> warnings;
  Options o;
  o.on_warning = [&](std::string_view s) { warnings.emplace_back(s); };
  Machine m(o);
  // One plain object serves as receiver for all the natives, so a placeholder has to cope with a
  // receiver that is not of its class.
  Object* receiver = m.new_object();
  size_t count = 0;
  for (const Placeholder* p = placeholders_begin(); p != placeholders_end(); ++p, ++count) {
    SCOPED_TRACE(p->qualified_name());
    Method* native = resolve(m, *p);
    ASSERT_NE(native, nullptr) << "not declared where scripts look for it";
    Value one = Value::integer(1);
    // The second call must add nothing; a warning for each call would break the size check below.
    for (int call = 0; call < 2; ++call) m.invoke(native, nullptr, Value::object(receiver), &one, 1);
    EXPECT_FALSE(m.thrown());
    // Has to hold before back() is read, as it shows that the last warning came from this
    // placeholder.
    ASSERT_EQ(warnings.size(), count + 1);
    EXPECT_EQ(warnings.back(), "not supported yet: " + p->qualified_name());
  }
  // The loop would also pass on a table that had lost entries, so two known names are pinned here,
  // one instance method and one static.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "not supported yet: flash.display.BitmapData.floodFill"), warnings.end());
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "not supported yet: flash.ui.Mouse.hide"), warnings.end());
}

TEST(Placeholders, SubclassesDefinedLaterInheritThem) {
  Machine m;
  Class* clip = m.find_class("flash.display.MovieClip");
  ASSERT_NE(clip, nullptr);
  EXPECT_NE(clip->itraits->find(m.public_name(m.intern("startDrag"))), nullptr);
}

// Each pass builds a fresh machine, so the record of what has warned must belong to the machine.
// Kept for the whole process, it would leave the second list empty.
TEST(Placeholders, EachMovieWarnsAgain) {
  for (int movie = 0; movie < 2; ++movie) {
    std::vector<std::string> warnings;
    Options o;
    o.on_warning = [&](std::string_view s) { warnings.emplace_back(s); };
    Machine m(o);
    Class* mouse = m.find_class("flash.ui.Mouse");
    ASSERT_NE(mouse, nullptr);
    // hide is static, so the class object itself is the receiver.
    m.call_public(Value::object(mouse), "hide", nullptr, 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"not supported yet: flash.ui.Mouse.hide"});
  }
}

}  // namespace

// Shader and ShaderFilter construct; giving one code or using one warns
// once, under the one name.
TEST(Placeholders, ShadersWarnOnceWhenUsed) {
  std::vector<std::string> warnings;
  Options o;
  o.on_warning = [&](std::string_view s) { warnings.emplace_back(s); };
  Machine m(o);
  Class* shader_class = m.find_class("flash.display.Shader");
  Class* filter_class = m.find_class("flash.filters.ShaderFilter");
  ASSERT_NE(shader_class, nullptr);
  ASSERT_NE(filter_class, nullptr);
  Value shader = m.construct_from_host(shader_class, nullptr, 0);
  ASSERT_TRUE(shader.is_object());
  EXPECT_TRUE(warnings.empty()) << "constructing alone is not a use";
  EXPECT_TRUE(m.is_type(m.construct_from_host(filter_class, &shader, 1), m.find_class("flash.filters.BitmapFilter")));
  // Writing byteCode and reading data are both uses, yet together they may give only one warning,
  // which names the class and not the property.
  m.set_public(shader, "byteCode", Value::object(m.new_object()));
  m.get_public(shader, "data");
  EXPECT_FALSE(m.thrown());
  EXPECT_EQ(warnings, std::vector<std::string>{"not supported yet: flash.display.Shader"});
}
