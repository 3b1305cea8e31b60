#include "orvex_render/desktop/window_lister.h"

#include <algorithm>

namespace orvex {

std::u16string read_window_text(WindowSystem& ws, Hwnd window, int length) {
    if (length <= 0) return {};
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    ws.GetWindowTextW(window, buffer.data(), length + 1);
    buffer.resize(std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin());
    return buffer;
}

Rect read_window_rect(WindowSystem& ws, Hwnd window) {
    Rect rect;
    // A failed call may leave the output in any state.
    if (ws.GetWindowRect(window, &rect) == 0) rect = Rect{};
    return rect;
}

std::optional<std::vector<HostWindow>> list_windows(WindowSystem& ws) noexcept {
    try {
        std::vector<HostWindow> listed;
        const int completed = ws.EnumWindows([&](Hwnd window) {
            if (ws.IsWindowVisible(window) == 0) return true;
            std::u16string title = read_window_text(ws, window, ws.GetWindowTextLengthW(window));
            const Rect rect = read_window_rect(ws, window);
            HostWindow& entry = listed.emplace_back(window, std::move(title), rect.left, rect.top,
                                                    rect.right, rect.bottom);
            entry.isMinimized = ws.IsIconic(window) != 0;
            return true;
        });
        // The callback never stops the walk, so 0 means the enumeration itself failed.
        if (completed == 0) return std::nullopt;
        return listed;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace orvex
