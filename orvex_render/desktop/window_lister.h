#pragma once
// The program's own window listing: what discovery's first pass looks through.

#include <optional>
#include <vector>

#include "orvex_render/desktop/host_window.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The visible top-level windows, in EnumWindows order, each as a host window
// record with its title (possibly empty), its rectangle as GetWindowRect reports
// it (all zero when that fails) and isMinimized from IsIconic. Hidden windows are
// left out: nothing a user can see or capture hides there. std::nullopt when the
// enumeration fails.
std::optional<std::vector<HostWindow>> list_windows(WindowSystem& ws) noexcept;

// The window's title read into length + 1 units; the text before the first NUL,
// so a title that shrank since its length was asked for is taken as read.
std::u16string read_window_text(WindowSystem& ws, Hwnd window, int length);

// The window's outer rectangle; all zero when GetWindowRect fails.
Rect read_window_rect(WindowSystem& ws, Hwnd window);

}  // namespace orvex
