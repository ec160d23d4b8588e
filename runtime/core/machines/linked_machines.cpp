/*
 * Picks the script hosts by build switches, so a machine left out is not referenced here at all.
 */
#include "machines/linked_machines.h"

namespace brelvin {

void use_linked_machines(display::StageOptions& options) {
#if BRELVIN_WITH_AVM1
  options.avm1 = &display::create_avm1_host;
#else
  options.avm1 = nullptr;
#endif
#if BRELVIN_WITH_AVM2
  options.avm2 = &display::create_avm2_host;
#else
  options.avm2 = nullptr;
#endif
}

}  // namespace brelvin
