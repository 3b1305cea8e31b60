#include "orvex_render/desktop/window_queries.h"

#include <algorithm>
#include <array>

namespace orvex {

bool is_visible(WindowSystem& ws, Hwnd window) {
    return ws.IsWindowVisible(window) != 0;
}

bool is_minimized(WindowSystem& ws, Hwnd window) {
    return ws.IsIconic(window) != 0;
}

int window_text_length(WindowSystem& ws, Hwnd window) {
    return ws.GetWindowTextLengthW(window);
}

std::u16string window_text(WindowSystem& ws, Hwnd window, int length) {
    if (length <= 0) return {};
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    if (ws.GetWindowTextW(window, buffer.data(), length + 1) == 0) return {};
    buffer.resize(std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin());
    return buffer;
}

std::uint32_t window_process_id(WindowSystem& ws, Hwnd window) {
    std::uint32_t process_id = 0;
    if (ws.GetWindowThreadProcessId(window, &process_id) == 0) return 0;
    return process_id;
}

Rect window_rect(WindowSystem& ws, Hwnd window) {
    Rect rect;
    // A failed call may leave the output in any state.
    if (ws.GetWindowRect(window, &rect) == 0) return Rect{};
    return rect;
}

std::u16string _win_class(WindowSystem& ws, Hwnd window) noexcept {
    try {
        std::array<char16_t, 256> buffer{};
        if (ws.GetClassNameW(window, buffer.data(), static_cast<int>(buffer.size())) == 0)
            return {};
        const auto end = std::find(buffer.begin(), buffer.end() - 1, u'\0');
        return std::u16string(buffer.begin(), end);
    } catch (...) {
        return {};
    }
}

}  // namespace orvex
