#pragma once

#include "orvex_render/base/console.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Confirms that the window-listing facility (every window-system entry point the
// program calls resolves) and the image facility (a PNG encodes and reads back
// pixel for pixel) work in this build. Throws std::runtime_error naming what is
// missing; prints the confirmation line and gives 0 otherwise.
int run_self_check(WindowSystem& ws, Console& out);

}  // namespace orvex
