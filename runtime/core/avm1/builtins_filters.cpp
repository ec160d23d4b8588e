// flash.filters for ActionScript 2: each filter a class whose constructor
// sets its fields (in the same order and with the same defaults as
// ActionScript 3), with clone(); MovieClip.filters converts arrays of them.
#include <array>

#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "display/script_filters.h"

namespace brelvin::avm1 {
namespace {

using display::FilterClass;
using display::FilterField;
using display::filter_classes;

// Builds a new script array on each call, so the caller's vector and the script never share
// storage.
Value number_array(Machine& m, const std::vector<double>& values) {
  Array* a = m.new_array();
  for (double v : values) a->items.push_back(Value::number(v));
  return Value::object(a);
}

// Lets the display code read and write a filter by field name without knowing about script
// objects. Reads go through the machine's conversions, so a field holding the string "4" still
// reads as the number 4. It keeps a reference and a bare pointer, so it must not outlive the call
// that made it.
class ObjectFields : public display::FilterFields {
 public:
  ObjectFields(Machine& m, Object* o) : m_(m), o_(o) {}
  double number(const char* name) override { return m_.to_number(m_.get(o_, name)); }
  bool boolean(const char* name) override { return m_.to_bool(m_.get(o_, name)); }
  std::string text(const char* name) override { return m_.to_string(m_.get(o_, name)); }
  // A field that holds no array, such as the null that initial() gives array fields, reads as an
  // empty list.
  std::vector<double> numbers(const char* name) override {
    std::vector<double> out;
    if (Array* a = as_array(m_.get(o_, name)))
      for (const Value& v : a->items) out.push_back(m_.to_number(v));
    return out;
  }
  void set_number(const char* name, double v) override { m_.put(o_, name, Value::number(v)); }
  void set_boolean(const char* name, bool v) override { m_.put(o_, name, Value::boolean(v)); }
  void set_text(const char* name, const char* v) override { m_.put(o_, name, m_.text(v)); }
  void set_numbers(const char* name, const std::vector<double>& v) override { m_.put(o_, name, number_array(m_, v)); }

 private:
  Machine& m_;
  Object* o_;
};

Object* filters_package(Machine& m) {
  Object* flash = m.get(m.global, "flash").as_object();
  return flash ? m.get(flash, "filters").as_object() : nullptr;
}

// The class is looked up through the script-visible flash.filters on each call, so undefined comes
// back if a script has removed the package. The kind is an index into filter_classes().
Value class_value(Machine& m, size_t kind) {
  Object* package = filters_package(m);
  return package ? m.get(package, filter_classes()[kind].name) : Value();
}

// The default for an argument left out. Booleans keep theirs in the numeric slot, where nonzero
// means true; array and object fields start as null.
Value initial(Machine& m, const FilterField& f) {
  switch (f.type) {
    case FilterField::Type::Boolean: return Value::boolean(f.number != 0);
    case FilterField::Type::String: return m.text(f.text);
    case FilterField::Type::Array:
    case FilterField::Type::Object: return Value::null();
    default: return Value::number(f.number);
  }
}

// As a function (a subclass's super call): sets the fields on this.
template <size_t K>
Value filter_call(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o) return Value();
  const FilterClass& c = filter_classes()[K];
  for (size_t i = 0; i < c.fields.size(); ++i) {
    const Value& given = arg(args, argc, int(i));
    // An undefined argument takes the default, while an explicit null is stored as given. The
    // position of a field in c.fields is thus its position in the constructor's argument list.
    m.put(o, c.fields[i].name, given.is_undefined() ? initial(m, c.fields[i]) : given);
  }
  // A null or missing matrix becomes the identity, which leaves colours unchanged. This runs after
  // the loop because the loop may just have stored the null.
  if (K == size_t(render::Filter::Kind::ColorMatrix) && m.get(o, "matrix").is_nullish())
    m.put(o, "matrix", number_array(m, display::identity_color_matrix()));
  return Value();
}

template <size_t K>
Value filter_construct(Machine& m, Value, const Value* args, int argc) {
  Object* ctor = class_value(m, K).as_object();
  Object* o = m.new_object(ctor ? m.get(ctor, "prototype").as_object() : nullptr);
  filter_call<K>(m, Value::object(o), args, argc);
  return Value::object(o);
}

// A new filter with the same fields; arrays are copied, not shared.
template <size_t K>
Value filter_clone(Machine& m, Value self, const Value*, int) {
  Object* from = self.as_object();
  // Starting from a default filter gives the copy class K's prototype; without a this object, that
  // default filter is the result.
  Value copy = filter_construct<K>(m, Value(), nullptr, 0);
  if (!from) return copy;
  for (const FilterField& f : filter_classes()[K].fields) {
    Value v = m.get(from, f.name);
    // Array fields get a new array with the same items. Fields of type Object keep the same
    // reference, so the clone and its source share that object.
    if (Array* a = f.type == FilterField::Type::Array ? as_array(v) : nullptr) {
      Array* dup = m.new_array();
      dup->items = a->items;
      v = Value::object(dup);
    }
    m.put(copy.as_object(), f.name, v);
  }
  return copy;
}

template <size_t... K>
void define_filter_classes(Machine& m, Object* package, Object* base, std::index_sequence<K...>) {
  // The index arrives as an integral_constant so that its value is part of the type and can pick
  // the template instance for each class.
  auto define = [&](auto k) {
    constexpr size_t i = decltype(k)::value;
    // Each class's prototype descends from the BitmapFilter prototype.
    Object* proto = m.new_object(base);
    m.define_native(proto, "clone", filter_clone<i>);
    define_class(m, package, filter_classes()[i].name, filter_call<i>, filter_construct<i>, proto);
  };
  (define(std::integral_constant<size_t, K>{}), ...);
}

template <size_t... K>
constexpr std::array<NativeFn, sizeof...(K)> constructors(std::index_sequence<K...>) {
  return {filter_construct<K>...};
}
// Indexed by a render::Filter's kind in filters_array, so the order of that enum, of
// filter_classes() and of this table must agree. The displacement map's index is the highest one
// covered.
constexpr auto kConstructors = constructors(std::make_index_sequence<display::kDisplacementMapClass + 1>{});

}  // namespace

void install_filters(Machine& m) {
  Object* flash = m.get(m.global, "flash").as_object();
  // An existing flash object is extended, not replaced. install_input defines a new one, so this
  // has to run after it for flash.external and flash.filters to both survive.
  if (!flash) {
    flash = m.new_object();
    m.define(m.global, "flash", Value::object(flash), kDontEnum);
  }
  Object* package = m.new_object();
  m.put(flash, "filters", Value::object(package));
  Object* base = m.new_object(m.protos.object);
  define_class(m, package, "BitmapFilter", [](Machine&, Value, const Value*, int) { return Value(); }, nullptr, base);
  define_filter_classes(m, package, base, std::make_index_sequence<display::kDisplacementMapClass + 1>{});
}

// Reads a script array into render filters, keeping its order. Items that are not objects or not
// instances of a filter class are skipped, and a value that is not an array gives an empty list.
std::vector<render::Filter> filters_of(Machine& m, const Value& array) {
  std::vector<render::Filter> out;
  Array* a = as_array(array);
  if (!a) return out;
  for (const Value& item : a->items) {
    Object* o = item.as_object();
    if (!o) continue;
    // The first class that matches decides the kind, and instance_of lets objects of script
    // subclasses through as well.
    for (size_t k = 0; k < filter_classes().size(); ++k) {
      if (!m.instance_of(item, class_value(m, k))) continue;
      if (k == display::kDisplacementMapClass) {
        static_cast<Avm1Host*>(m.bridge())->stage().warn("not supported yet: flash.filters.DisplacementMapFilter");
        break;
      }
      ObjectFields fields(m, o);
      out.push_back(display::read_script_filter(k, fields));
      break;
    }
  }
  return out;
}

// The reverse of filters_of. Each call builds new filter objects from defaults and then overwrites
// their fields, so changing the returned array or its items leaves the given filters as they were.
Value filters_array(Machine& m, const std::vector<render::Filter>& filters) {
  Array* a = m.new_array();
  for (const render::Filter& f : filters) {
    Value o = kConstructors[size_t(f.kind)](m, Value(), nullptr, 0);
    if (Object* obj = o.as_object()) {
      ObjectFields fields(m, obj);
      display::write_script_filter(f, fields);
      a->items.push_back(o);
    }
  }
  return Value::object(a);
}

}  // namespace brelvin::avm1
