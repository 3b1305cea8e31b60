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

class MemoryDc {
public:
    MemoryDc(WindowSystem& ws, Hdc compatible_with)
        : ws_{ws}, dc_{ws.CreateCompatibleDC(compatible_with)} {}
    ~MemoryDc() {
        if (dc_ != Hdc{}) ws_.DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    Hdc get() const { return dc_; }  // Hdc{} when it could not be created

private:
    WindowSystem& ws_;
    Hdc dc_;
};

class CompatibleBitmap {
public:
    CompatibleBitmap(WindowSystem& ws, Hdc compatible_with, int width, int height)
        : ws_{ws}, bitmap_{ws.CreateCompatibleBitmap(compatible_with, width, height)} {}
    ~CompatibleBitmap() {
        if (bitmap_ != Hgdiobj{}) ws_.DeleteObject(bitmap_);
    }
    CompatibleBitmap(const CompatibleBitmap&) = delete;
    CompatibleBitmap& operator=(const CompatibleBitmap&) = delete;

    Hgdiobj get() const { return bitmap_; }  // Hgdiobj{} when it could not be created

private:
    WindowSystem& ws_;
    Hgdiobj bitmap_;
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
