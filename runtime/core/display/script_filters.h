// The flash.filters classes as both script machines declare them: each
// class's fields in its constructor's order with their defaults, and the
// renderer's filter read from or written to a script object's fields.
#pragma once
#include <string>
#include <vector>

#include "render/filter.h"
#include "swf/definitions.h"

namespace brelvin::display {

struct FilterField {
  enum class Type : uint8_t { Number, Int, Uint, Boolean, String, Array, Object };
  const char* name;
  Type type;
  double number;  // the default (Boolean: 0 or 1)
  const char* text = nullptr;
};

struct FilterClass {
  const char* name;
  std::vector<FilterField> fields;
};

// In the order of render::Filter::Kind, then the displacement map (which
// scripts can make but the renderer does not draw yet).
const std::vector<FilterClass>& filter_classes();
constexpr size_t kDisplacementMapClass = 8;

// A script object's fields as a machine reads and writes them; arrays as
// their items' numbers.
class FilterFields {
 public:
  virtual ~FilterFields() = default;
  virtual double number(const char* name) = 0;
  virtual bool boolean(const char* name) = 0;
  virtual std::string text(const char* name) = 0;
  virtual std::vector<double> numbers(const char* name) = 0;
  virtual void set_number(const char* name, double v) = 0;
  virtual void set_boolean(const char* name, bool v) = 0;
  virtual void set_text(const char* name, const char* v) = 0;
  virtual void set_numbers(const char* name, const std::vector<double>& v) = 0;
};

// kind: an index of filter_classes() below kDisplacementMapClass.
render::Filter read_script_filter(size_t kind, FilterFields& fields);
void write_script_filter(const render::Filter& f, FilterFields& fields);
// The colour matrix a ColorMatrixFilter starts with.
std::vector<double> identity_color_matrix();

// Blend modes by the names scripts use ("normal", "layer", "multiply" …);
// false for a name Flash does not know.
const char* blend_mode_name(swf::BlendMode mode);
bool blend_mode_named(const std::string& name, swf::BlendMode& mode);

}  // namespace brelvin::display
