#pragma once
// The host window: a snapshot of ArchiCAD's main window taken at discovery and
// never refreshed, and the foreground control that brings a window to the front.

#include <cstdint>
#include <string>

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The size a host window is taken at where its own cannot serve: a minimised window
// reports a tiny parked rectangle, and a capture side must be positive.
inline constexpr std::int32_t PLACEHOLDER_WIDTH = 1920;
inline constexpr std::int32_t PLACEHOLDER_HEIGHT = 1080;

namespace detail {

struct WinWindow {
    Hwnd _hWnd{};
    std::u16string title;  // UTF-16 as the window system gave it
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width = 0;   // stored: discovery overwrites it for a minimised window
    std::int32_t height = 0;  // stored, likewise
    bool isMinimized = false;

    WinWindow(Hwnd window, std::u16string window_title, std::int32_t l, std::int32_t t,
              std::int32_t r, std::int32_t b);

    void activate(WindowSystem& ws) const;
};

}  // namespace detail

using HostWindow = detail::WinWindow;

// Brings the window to the front even past the foreground lock; reports nothing.
void _force_foreground(WindowSystem& ws, Hwnd window);

}  // namespace orvex
