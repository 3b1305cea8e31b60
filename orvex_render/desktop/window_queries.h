#pragma once
// What the program reads about one window, with one rule for failure: a read starts
// from the empty value and gives it when the call fails, so a failed read is never
// garbage: not visible, not minimised, no title, process 0, an all-zero rectangle, "".

#include <cstdint>
#include <string>

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The reads that allocate nothing are inline: the pane search makes two of them of
// every descendant.

// Whether the window and all its ancestors are shown.
inline bool is_visible(WindowSystem& ws, Hwnd window) {
    return ws.IsWindowVisible(window) != 0;
}

inline bool is_minimized(WindowSystem& ws, Hwnd window) {
    return ws.IsIconic(window) != 0;
}

// The title's length in UTF-16 units as the window reports it; 0 on failure.
inline int window_text_length(WindowSystem& ws, Hwnd window) {
    return ws.GetWindowTextLengthW(window);
}

// The window's title read into length + 1 units; the text before the first NUL,
// so a title that shrank since its length was asked for is taken as read.
std::u16string window_text(WindowSystem& ws, Hwnd window, int length);

// The process that created the window; 0 when that cannot be read.
inline std::uint32_t window_process_id(WindowSystem& ws, Hwnd window) {
    std::uint32_t process_id = 0;
    if (ws.GetWindowThreadProcessId(window, &process_id) == 0) return 0;
    return process_id;
}

// The window's outer rectangle in screen coordinates.
inline Rect window_rect(WindowSystem& ws, Hwnd window) {
    Rect rect;
    // A failed call may leave the output in any state.
    if (ws.GetWindowRect(window, &rect) == 0) return Rect{};
    return rect;
}

// Class name of the window; "" when it is gone or the call fails.
std::u16string _win_class(WindowSystem& ws, Hwnd window) noexcept;

}  // namespace orvex
