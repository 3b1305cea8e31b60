/*
 * Holds the two reads that need a text buffer; both turn a zero return into an empty string and
 * cut the text at its first NUL.
 */
#include "orvex_render/desktop/window_queries.h"

#include <algorithm>
#include <array>

namespace orvex {

std::u16string window_text(WindowSystem& ws, Hwnd window, int length) {
    if (length <= 0) return {};
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    if (ws.GetWindowTextW(window, buffer.data(), length + 1) == 0) return {};
    buffer.resize(std::find(buffer.begin(), buffer.end(), u'\0') - buffer.begin());
    return buffer;
}

std::u16string _win_class(WindowSystem& ws, Hwnd window) noexcept {
    try {
        std::array<char16_t, 256> buffer{};
        if (ws.GetClassNameW(window, buffer.data(), static_cast<int>(buffer.size())) == 0)
            return {};
        // Leaving the last unit out of the search caps the name at 255 units even if no NUL is
        // found.
        const auto end = std::find(buffer.begin(), buffer.end() - 1, u'\0');
        return std::u16string(buffer.begin(), end);
    } catch (...) {
        return {};
    }
}

}  // namespace orvex
