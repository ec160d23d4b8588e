#include "builtins.h"
namespace brelvin::avm2 {
void install_xml(Machine&) {}
}
