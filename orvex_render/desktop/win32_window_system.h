#pragma once
// The real desktop: one-line forwards to user32, gdi32, kernel32, shcore and shell32.

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The process-wide Win32 window system.
WindowSystem& win32_window_system();

}  // namespace orvex
