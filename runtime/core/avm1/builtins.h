// The built-in classes and global functions, one installer per family.
#pragma once
#include <vector>

#include "avm1/machine.h"
#include "render/filter.h"

namespace brelvin::avm1 {

void install_object(Machine& m);    // Object, Function, ASSetPropFlags, AsBroadcaster
void install_array(Machine& m);     // Array
void install_string(Machine& m);    // String
void install_number(Machine& m);    // Number, Boolean, Math, global functions
void install_date(Machine& m);      // Date
void install_error(Machine& m);     // Error
void install_xml(Machine& m);       // XMLNode, XML
void install_shared_object(Machine& m);  // SharedObject on the stage's local store
void install_loading(Machine& m);   // LoadVars and XML loads (after install_input and install_xml)
void install_timers(Machine& m);    // setInterval, setTimeout, getTimer
void install_filters(Machine& m);   // flash.filters (after install_input, which makes flash)

// MovieClip.filters: the renderer's filters from an array of filter
// objects, and new filter objects from them.
std::vector<render::Filter> filters_of(Machine& m, const Value& array);
Value filters_array(Machine& m, const std::vector<render::Filter>& filters);

// Helpers the installers share.
Function* define_class(Machine& m, Object* where, std::string_view name, NativeFn call,
                       NativeFn construct, Object* proto);
Value self_primitive(Machine& m, const Value& self);
bool is_function(const Value& v);
Array* as_array(const Value& v);
// Gives an object _listeners, addListener, removeListener, broadcastMessage.
void make_broadcaster(Machine& m, Object* o);

}  // namespace brelvin::avm1
