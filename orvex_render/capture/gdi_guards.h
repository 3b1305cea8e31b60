#pragma once
// Guards for what a capture takes from GDI. Declared in the order of acquisition,
// they release in reverse, which is the order GDI needs: the old object back into
// the memory DC, then the bitmap, the memory DC and last the window's DC.

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// A window's DC (GetWindowDC) or the whole screen's (GetDC of no window). ReleaseDC
// must name the window the DC came from, so the guard keeps it.
class WindowDc {
public:
    static WindowDc of_window(WindowSystem& ws, Hwnd window) {
        return WindowDc{ws, window, ws.GetWindowDC(window)};
    }
    static WindowDc of_screen(WindowSystem& ws) { return WindowDc{ws, Hwnd{}, ws.GetDC(Hwnd{})}; }
    ~WindowDc() {
        if (dc_ != Hdc{}) ws_.ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    Hdc get() const { return dc_; }  // Hdc{} when it could not be had

private:
    WindowDc(WindowSystem& ws, Hwnd window, Hdc dc) : ws_{ws}, window_{window}, dc_{dc} {}
    WindowSystem& ws_;
    Hwnd window_;
    Hdc dc_;
};

namespace detail {

// What one call of the window system made and one call releases: a memory DC or a bitmap.
template <class Handle, auto release>
class Made {
public:
    ~Made() {
        if (handle_ != Handle{}) (ws_.*release)(handle_);
    }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    Handle get() const { return handle_; }  // Handle{} when it could not be made

protected:
    Made(WindowSystem& ws, Handle handle) : ws_{ws}, handle_{handle} {}

private:
    WindowSystem& ws_;
    Handle handle_;
};

}  // namespace detail

class MemoryDc : public detail::Made<Hdc, &WindowSystem::DeleteDC> {
public:
    MemoryDc(WindowSystem& ws, Hdc compatible_with)
        : Made{ws, ws.CreateCompatibleDC(compatible_with)} {}
};

class CompatibleBitmap : public detail::Made<Hgdiobj, &WindowSystem::DeleteObject> {
public:
    CompatibleBitmap(WindowSystem& ws, Hdc compatible_with, int width, int height)
        : Made{ws, ws.CreateCompatibleBitmap(compatible_with, width, height)} {}
};

// An object selected into a DC; the one it replaced goes back at the end, so that
// the object can then be deleted (GDI refuses to delete a selected bitmap).
class Selection {
public:
    Selection(WindowSystem& ws, Hdc dc, Hgdiobj object)
        : ws_{ws}, dc_{dc}, previous_{ws.SelectObject(dc, object)} {}
    ~Selection() {
        if (previous_ != Hgdiobj{}) ws_.SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // A memory DC always holds an object before, so nothing back means refused.
    bool ok() const { return previous_ != Hgdiobj{}; }

private:
    WindowSystem& ws_;
    Hdc dc_;
    Hgdiobj previous_;
};

}  // namespace orvex
