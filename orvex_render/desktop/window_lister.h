#pragma once
// The program's own window listing: one walk over the top-level windows, read once
// into records that both passes of discovery and its diagnostics filter.

#include <cstdint>
#include <string>
#include <vector>

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// What discovery asks of a visible top-level window, as read during the walk.
struct ListedWindow {
    Hwnd window{};
    int title_length = 0;  // as GetWindowTextLengthW reported it
    std::u16string title;  // as read afterwards, possibly shorter
    std::uint32_t process_id = 0;
    bool minimized = false;
    Rect rect;
};

struct WindowListing {
    std::vector<ListedWindow> windows;  // in EnumWindows order
    bool complete = false;              // false when the enumeration itself failed
};

// The visible top-level windows. Hidden windows are left out: nothing a user can
// see or capture hides there. Throws only when memory runs out (the Win32 side
// then stops the walk instead, and the listing is incomplete).
WindowListing list_windows(WindowSystem& ws);

}  // namespace orvex
