#include "orvex_render/capture/pixel_capture.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "orvex_render/capture/dib_pixels.h"
#include "orvex_render/capture/gdi_guards.h"

namespace orvex {
namespace {

// The largest channel spread that still counts as one flat colour is 11.
constexpr int BLANK_SPREAD_LIMIT = 12;

// The window's BGRA pixels; every GDI object is released before this returns.
std::optional<std::vector<std::uint8_t>> print_window_pixels(WindowSystem& ws, Hwnd window,
                                                             int width, int height) {
    const WindowDc window_dc = WindowDc::of_window(ws, window);
    if (window_dc.get() == Hdc{}) return std::nullopt;
    const MemoryDc memory_dc{ws, window_dc.get()};
    // A bitmap compatible with the memory DC would be monochrome: use the window's DC.
    const CompatibleBitmap bitmap{ws, window_dc.get(), width, height};
    if (memory_dc.get() == Hdc{} || bitmap.get() == Hgdiobj{}) return std::nullopt;
    const Selection selection{ws, memory_dc.get(), bitmap.get()};
    // Unselected, PrintWindow would draw into the DC's 1x1 stock bitmap and ours would
    // come back black as if the window had painted it so.
    if (!selection.ok()) return std::nullopt;
    // PW_RENDERFULLCONTENT brings over what the window draws through the GPU.
    const bool printed = ws.PrintWindow(window, memory_dc.get(), PRINT_RENDER_FULL_CONTENT) != 0;
    auto pixels = read_dib_pixels(ws, memory_dc.get(), bitmap.get(), width, height);
    if (!printed) return std::nullopt;
    return pixels;
}

}  // namespace

std::optional<MeasuredPicture> _capture_hwnd_pw(WindowSystem& ws, Hwnd window, int width,
                                                int height) noexcept {
    if (width <= 0 || height <= 0) return std::nullopt;
    try {
        auto pixels = print_window_pixels(ws, window, width, height);
        if (!pixels) return std::nullopt;
        return measured_picture_from_bgra(std::move(*pixels), width, height);
    } catch (...) {
        return std::nullopt;  // the buffer could not be had
    }
}

bool _looks_blank(const MeasuredPicture& picture) noexcept {
    const auto& ranges = picture.ranges;
    return ranges && *std::max_element(ranges->begin(), ranges->end()) < BLANK_SPREAD_LIMIT;
}

}  // namespace orvex
