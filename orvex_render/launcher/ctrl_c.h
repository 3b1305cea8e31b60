#pragma once

#include "orvex_render/launcher/interrupt.h"

namespace orvex {

// From now on the first Ctrl+C raises the interrupt instead of ending the
// process; a second one ends it as usual.
void route_ctrl_c_to(Interrupt& interrupt);

}  // namespace orvex
