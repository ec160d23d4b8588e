// AMF0 values, as FLV script tags (onMetaData, onCuePoint) and ActionScript 2
// shared objects carry them.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/reader.h"

namespace brelvin::amf0 {

enum class Type { number, boolean, string, object, null, undefined, array, date };

struct Value {
  Type type = Type::undefined;
  double number = 0;  // number, boolean (0/1), date (milliseconds)
  std::string text;
  // Objects and ECMA arrays: named members in file order.
  std::vector<std::pair<std::string, Value>> members;
  // Strict arrays.
  std::vector<Value> items;

  const Value* member(std::string_view name) const;
  // The member as a number, or fallback when absent or not a number.
  double number_or(std::string_view name, double fallback) const;
};

// Reads one value; nesting deeper than a fixed limit, or running out of bytes,
// fails the reader.
Value read_value(Reader& in);
// Appends one value (objects as anonymous objects, strict arrays as such;
// long strings where a text exceeds 65535 bytes).
void write_value(const Value& v, std::vector<uint8_t>& out);

}  // namespace brelvin::amf0
