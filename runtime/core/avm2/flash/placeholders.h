// The one list of members that exist but do nothing yet.
#pragma once

#include <string>
#include <string_view>

#include "avm2/machine.h"

namespace brelvin::avm2 {

struct Placeholder {
  enum class Kind {
    Method,
    StaticMethod,
    PackageFunction,  // class_name is empty
    ObjectFunction,   // a function on objects a native makes (placeholder_function)
  };
  const char* package;
  const char* class_name;
  const char* member;
  Kind kind;
  std::string qualified_name() const;  // "flash.display.BitmapData.floodFill"
};

const Placeholder* placeholders_begin();
const Placeholder* placeholders_end();

// The placeholders of class `c`; declare_members adds them after the class's
// own members, before any subclass copies its traits.
void declare_placeholders(Machine& m, Class* c);
// A placeholder made as a function on an object (SharedObject.flush), by its
// qualified name.
Function* placeholder_function(Machine& m, std::string_view qualified_name);
// The package-level placeholder functions.
void install_placeholders(Machine& m);

}  // namespace brelvin::avm2
