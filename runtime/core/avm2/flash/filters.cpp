// flash.filters: each filter a class of public fields in its constructor's
// order, with clone(); DisplayObject.filters turns arrays of them into the
// renderer's filters and back (reading gives new copies, as Flash did).
#include "avm2/flash/class_support.h"
#include "display/script_filters.h"

namespace brelvin::avm2 {
namespace {

using display::FilterClass;
using display::FilterField;
using display::filter_classes;

Value number_array(Machine& m, const std::vector<double>& values) {
  Array* a = m.new_array();
  for (double v : values) a->items.push_back(Value::number(v));
  return Value::object(a);
}

// Lets the renderer's filter code read and write a script object by field name without knowing
// about the machine. Access goes through the object's public properties, and each read is
// converted to the type asked for, so a script value of another type is coerced.
class ObjectFields : public display::FilterFields {
 public:
  ObjectFields(Machine& m, Value o) : m_(m), o_(o) {}
  double number(const char* name) override { return number_field(m_, o_, name); }
  bool boolean(const char* name) override { return m_.to_boolean(m_.get_public(o_, name)); }
  std::string text(const char* name) override { return m_.to_utf8(m_.get_public(o_, name)); }
  std::vector<double> numbers(const char* name) override {
    // Converted into a separate vector, so the renderer's filter does not share storage with the
    // script's array.
    std::vector<double> out;
    for (Value v : items_of(m_.get_public(o_, name))) out.push_back(m_.to_number(v));
    return out;
  }
  void set_number(const char* name, double v) override { m_.set_public(o_, name, Value::number(v)); }
  void set_boolean(const char* name, bool v) override { m_.set_public(o_, name, Value::boolean(v)); }
  void set_text(const char* name, const char* v) override { m_.set_public(o_, name, Value::string(m_.intern(v))); }
  void set_numbers(const char* name, const std::vector<double>& v) override {
    m_.set_public(o_, name, number_array(m_, v));
  }

 private:
  Machine& m_;
  Value o_;
};

uint8_t slot_type(FilterField::Type t) {
  switch (t) {
    case FilterField::Type::Number: return kTypeNumber;
    case FilterField::Type::Int: return kTypeInt;
    case FilterField::Type::Uint: return kTypeUint;
    case FilterField::Type::Boolean: return kTypeBoolean;
    case FilterField::Type::String: return kTypeString;
    // Array and Object fields are untyped slots, which lets them start as null and take what the
    // script assigns.
    default: return kTypeAny;
  }
}

// The value a field has before the constructor runs, and keeps when the constructor gets no
// argument for it. Numeric and boolean defaults share f.number, where anything but zero means
// true.
Value initial(Machine& m, const FilterField& f) {
  switch (f.type) {
    case FilterField::Type::Boolean: return Value::boolean(f.number != 0);
    case FilterField::Type::String: return Value::string(m.intern(f.text));
    case FilterField::Type::Array:
    case FilterField::Type::Object: return Value::null();
    case FilterField::Type::Int: return Value::integer(int32_t(f.number));
    case FilterField::Type::Uint: return Value::uinteger(uint32_t(f.number));
    default: return Value::number(f.number);
  }
}

// kind is an index into filter_classes(). filters_array passes a render::Filter kind here
// directly, so the table's order has to follow that enumeration.
Class* filter_class(Machine& m, size_t kind) {
  return m.find_class(std::string("flash.filters.") + filter_classes()[kind].name);
}

template <size_t K>
Value filter_init(Machine& m, Value self, const Value* a, uint32_t n) {
  // Arguments are matched to fields by position. Surplus ones are ignored, and an undefined one
  // leaves the field's default in place, so a script can skip a parameter by passing undefined.
  const FilterClass& c = filter_classes()[K];
  for (uint32_t i = 0; i < c.fields.size() && i < n; ++i)
    if (!a[i].is_undefined()) m.set_public(self, c.fields[i].name, a[i]);
  // The matrix slot starts as null, and an explicit null is treated the same way. Each filter gets
  // a new identity array, so editing one filter's matrix does not alter another's.
  if (K == size_t(render::Filter::Kind::ColorMatrix) && m.get_public(self, "matrix").is_nullish())
    m.set_public(self, "matrix", number_array(m, display::identity_color_matrix()));
  return Value();
}

// A new filter with the same fields; arrays are copied, not shared.
template <size_t K>
Value filter_clone(Machine& m, Value self, const Value*, uint32_t) {
  // Built without arguments, then every field in the table is overwritten, so the defaults do not
  // show in the copy.
  Value copy = m.construct_from_host(filter_class(m, K), nullptr, 0);
  for (const FilterField& f : filter_classes()[K].fields) {
    Value v = m.get_public(self, f.name);
    // The elements are copied one level deep. A field of type Object is handed over as it is and
    // stays shared by both filters.
    if (f.type == FilterField::Type::Array && v.is_object()) {
      Array* dup = m.new_array();
      dup->items = items_of(v);
      v = Value::object(dup);
    }
    m.set_public(copy, f.name, v);
  }
  return copy;
}

template <size_t... K>
void define_filter_classes(Machine& m, Class* base, std::index_sequence<K...>) {
  // The index arrives as a type, so it can be a template argument: each class needs its own
  // instance of filter_init and filter_clone.
  auto define = [&](auto k) {
    constexpr size_t i = decltype(k)::value;
    const FilterClass& fc = filter_classes()[i];
    Class* c = m.define_class("flash.filters", fc.name, base);
    c->native_init = filter_init<i>;
    for (const FilterField& f : fc.fields) m.instance_slot(c, f.name, initial(m, f), slot_type(f.type));
    declare_members(m, c, {Member::method("clone", filter_clone<i>)});
  };
  (define(std::integral_constant<size_t, K>{}), ...);
}

}  // namespace

// Turns a script's array into renderer filters, keeping their order. Items that belong to none of
// the filter classes are left out without an error.
std::vector<render::Filter> filters_of(Machine& m, Value array) {
  std::vector<render::Filter> out;
  for (Value item : items_of(array)) {
    for (size_t k = 0; k < filter_classes().size(); ++k) {
      if (!m.is_type(item, filter_class(m, k))) continue;
      // The class exists so that movies can construct it, but the renderer gets nothing for it:
      // the item is dropped with a single warning and the other filters still apply.
      if (k == display::kDisplacementMapClass) {
        m.warn_once("not supported yet: flash.filters.DisplacementMapFilter");
        break;
      }
      ObjectFields fields(m, item);
      out.push_back(display::read_script_filter(k, fields));
      break;
    }
  }
  return out;
}

// Builds new script objects on each call, so a script that edits one has to assign the array back
// for the change to reach the renderer.
Value filters_array(Machine& m, const std::vector<render::Filter>& filters) {
  Array* a = m.new_array();
  for (const render::Filter& f : filters) {
    Value o = m.construct_from_host(filter_class(m, size_t(f.kind)), nullptr, 0);
    ObjectFields fields(m, o);
    display::write_script_filter(f, fields);
    a->items.push_back(o);
  }
  return Value::object(a);
}

void install_filters(Machine& m) {
  Class* base = m.define_class("flash.filters", "BitmapFilter", m.builtin(Builtin::Object));
  // The sequence runs from 0 up to and including kDisplacementMapClass, hence the + 1. The base
  // class has to be defined first, as each filter class derives from it.
  define_filter_classes(m, base, std::make_index_sequence<display::kDisplacementMapClass + 1>{});
  Class* quality = m.define_class("flash.filters", "BitmapFilterQuality", m.builtin(Builtin::Object));
  m.static_const(quality, "LOW", Value::integer(1));
  m.static_const(quality, "MEDIUM", Value::integer(2));
  m.static_const(quality, "HIGH", Value::integer(3));
  enumeration_classes(m, "flash.filters", {{"BitmapFilterType", "INNER=inner,OUTER=outer,FULL=full"},
                                           {"DisplacementMapFilterMode", "WRAP=wrap,CLAMP=clamp,IGNORE=ignore,COLOR=color"}});
}

}  // namespace brelvin::avm2
