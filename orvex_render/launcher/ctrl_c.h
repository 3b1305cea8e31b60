#pragma once

#include "orvex_render/base/stop_event.h"

namespace orvex {

// From now on the first Ctrl+C sets the event instead of ending the process; a
// second one ends it as usual.
void route_ctrl_c_to(StopEvent& pressed);

}  // namespace orvex
