/*
 * Copies a rectangle of the screen into a memory bitmap, reads the pixels back and converts them
 * to a picture. Each GDI step is checked before the next uses its result, and the first failure
 * ends the grab with a text naming the call. Nothing is thrown to the caller: exceptions too
 * become an error text.
 */
#include "orvex_render/capture/screen_grab.h"

#include <climits>
#include <cstdint>
#include <variant>
#include <vector>

#include "orvex_render/capture/dib_pixels.h"
#include "orvex_render/capture/gdi_guards.h"
#include "orvex_render/capture/size_text.h"

namespace orvex {
namespace {

using PixelsOrError = std::variant<std::vector<std::uint8_t>, std::string>;

// Must run straight after the failed call, as a later one may replace the thread's last error. In
// copy_screen the returned text is built before the guards release anything, so their calls cannot
// disturb the code.
std::string failed(WindowSystem& ws, const char* call) {
    return std::string(call) + " failed (error " + std::to_string(ws.GetLastError()) + ")";
}

// The BGRA pixels; every GDI object is released before this returns.
PixelsOrError copy_screen(WindowSystem& ws, int left, int top, int width, int height) {
    const WindowDc screen = WindowDc::of_screen(ws);
    if (screen.get() == Hdc{}) return failed(ws, "GetDC");
    const MemoryDc memory_dc{ws, screen.get()};
    if (memory_dc.get() == Hdc{}) return failed(ws, "CreateCompatibleDC");
    // A bitmap compatible with the memory DC would be monochrome: use the screen's DC.
    const CompatibleBitmap bitmap{ws, screen.get(), width, height};
    if (bitmap.get() == Hgdiobj{}) return failed(ws, "CreateCompatibleBitmap");
    const Selection selection{ws, memory_dc.get(), bitmap.get()};
    if (!selection.ok()) return failed(ws, "SelectObject");
    // CAPTUREBLT brings layered windows along, as the user sees them.
    if (ws.BitBlt(memory_dc.get(), 0, 0, width, height, screen.get(), left, top,
                  COPY_WITH_LAYERED) == 0)
        return failed(ws, "BitBlt");
    auto pixels = read_dib_pixels(ws, memory_dc.get(), bitmap.get(), width, height);
    if (!pixels) return failed(ws, "GetDIBits");
    return std::move(*pixels);
}

}  // namespace

ScreenGrab grab_screen(WindowSystem& ws, const Rect& area) noexcept {
    try {
        // Widened first because right - left can overflow 32 bits: from -2147483648 to 2147483647
        // it is 4294967295, which the INT_MAX test then refuses.
        const std::int64_t width = std::int64_t{area.right} - area.left;
        const std::int64_t height = std::int64_t{area.bottom} - area.top;
        if (width <= 0 || height <= 0)
            return {std::nullopt, "empty rectangle " + size_text(width, height)};
        if (width > INT_MAX || height > INT_MAX)
            return {std::nullopt, "rectangle too large " + size_text(width, height)};
        // Both sides now lie between 1 and INT_MAX, so the casts lose nothing.
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        PixelsOrError copied = copy_screen(ws, area.left, area.top, w, h);
        if (auto* error = std::get_if<std::string>(&copied))
            return {std::nullopt, std::move(*error)};
        // Only the picture is kept here; the channel ranges measured along with it are dropped.
        return {
            measured_picture_from_bgra(std::move(std::get<std::vector<std::uint8_t>>(copied)), w, h)
                .picture,
            {}};
    } catch (...) {
        // Only allocations throw here; the text fits the string's own storage.
        return {std::nullopt, "out of memory"};
    }
}

}  // namespace orvex
