#include "orvex_render/desktop/host_window.h"

#include <utility>

namespace orvex {
namespace detail {

WinWindow::WinWindow(Hwnd window, std::u16string window_title, std::int32_t l, std::int32_t t,
                     std::int32_t r, std::int32_t b)
    : _hWnd{window},
      title{std::move(window_title)},
      left{l},
      top{t},
      right{r},
      bottom{b},
      width{r - l},
      height{b - t} {}

void WinWindow::activate(WindowSystem& ws) const {
    _force_foreground(ws, _hWnd);
}

}  // namespace detail

void _force_foreground(WindowSystem& ws, Hwnd window) {
    if (window == Hwnd{}) return;
    const Hwnd foreground = ws.GetForegroundWindow();
    if (foreground == window) return;
    // The foreground lock honours a request from a thread attached to the
    // foreground thread's input, so borrow that attachment for the three calls.
    // 0 when there is no foreground window or the call fails.
    const std::uint32_t foreground_thread = ws.GetWindowThreadProcessId(foreground, nullptr);
    const std::uint32_t own_thread = ws.GetCurrentThreadId();
    const bool attach = foreground_thread != 0 && foreground_thread != own_thread;
    if (attach) ws.AttachThreadInput(own_thread, foreground_thread, 1);
    ws.ShowWindow(window, SHOW_RESTORE);
    ws.SetForegroundWindow(window);
    ws.BringWindowToTop(window);
    if (attach) ws.AttachThreadInput(own_thread, foreground_thread, 0);
}

}  // namespace orvex
