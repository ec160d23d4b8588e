// The script machines this program was linked with.
#pragma once
#include "display/stage.h"

namespace brelvin {

// Fills avm1/avm2 with the factories of the linked machines (null for one
// that is not part of the build).
void use_linked_machines(display::StageOptions& options);

}  // namespace brelvin
