#pragma once
// The host's window tree as ArchiCAD lays it out (toolbar, docked palettes, a frame
// holding the view tabs, the quick-options bar and the "DGUserItemClass" canvas),
// each window painting what README.md in this folder gives, and answering WM_PRINT
// with the window and its children at their places. The host stand-in shows it in
// a process of its own; the in-process capture test builds it beside the capture.
// One tree a process.

// <windows.h> must come before the other Win32 headers.
#include <windows.h>

#include <string>
#include <vector>

namespace host_tree {

enum Role { MAIN, TOOLBAR, PALETTE_LEFT, PALETTE_RIGHT, FRAME, TABS, OPTIONS, CANVAS, ROLES };

// What the whole window's print (PrintWindow of the main window) shows, as a host
// whose canvas the GPU draws may give it. A print of the canvas alone always shows
// the pattern, except under NOTHING.
enum class Printing {
    WHOLE,         // every window at its place, the canvas pattern included
    WHOLE_BLANK,   // black throughout
    CANVAS_BLANK,  // every window at its place, the canvas black
    NOTHING,       // no window draws anything into a print
};

struct Tree {
    HWND windows[ROLES] = {};
    bool built = false;  // every window exists and the layout holds
    bool noise = false;  // the canvas shows noise, which no PNG compresses
    int frame = 0;       // of the pattern's animation; 0 without it
    int dpi = 96;        // the chrome's sizes are given for 96 and grow with it
    Printing printing = Printing::WHOLE;
    // The windows that PrintWindow asked to print, in order.
    std::vector<Role> print_requests;
    // Called for every message of the main window after the tree's own handling.
    void (*on_main_message)(UINT message, WPARAM wp) = nullptr;
};

// The process's tree.
Tree& tree();

// The name a window has in the stand-in's report ("main", "canvas", ...).
const char* role_name(Role role);

// Registers the classes and creates every window, laid out but not shown; false
// when any of it fails.
bool build(HINSTANCE instance, const std::wstring& title, int x, int y, int width, int height);

// Shows the main window: minimised without taking the foreground, or in front with
// every window painted.
void show(bool minimized);

// Places the children in the main window's client area as it is now.
void lay_out();

}  // namespace host_tree
