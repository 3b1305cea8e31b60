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

// What GDI creates and one call deletes: DeleteDC for a memory DC, DeleteObject for
// a bitmap.
template <typename Object, int (WindowSystem::*Delete)(Object)>
class Created {
public:
    Created(WindowSystem& ws, Object object) : ws_{ws}, object_{object} {}
    ~Created() {
        if (object_ != Object{}) (ws_.*Delete)(object_);
    }
    Created(const Created&) = delete;
    Created& operator=(const Created&) = delete;

    Object get() const { return object_; }  // Object{} when it could not be created

private:
    WindowSystem& ws_;
    Object object_;
};

class MemoryDc : public Created<Hdc, &WindowSystem::DeleteDC> {
public:
    MemoryDc(WindowSystem& ws, Hdc compatible_with)
        : Created{ws, ws.CreateCompatibleDC(compatible_with)} {}
};

class CompatibleBitmap : public Created<Hgdiobj, &WindowSystem::DeleteObject> {
public:
    CompatibleBitmap(WindowSystem& ws, Hdc compatible_with, int width, int height)
        : Created{ws, ws.CreateCompatibleBitmap(compatible_with, width, height)} {}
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
