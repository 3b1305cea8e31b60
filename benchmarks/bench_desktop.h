#pragma once
// ArchiCAD as the fake desktop shows it to the benchmarks: a running process, its main
// window with toolbars, view tabs and docked palettes full of buttons, and the 3D canvas.

#include "orvex_render/desktop/host_window.h"
#include "orvex_render/picture/picture.h"
#include "tests/support/fake_window_system.h"

namespace orvex::bench {

struct ArchicadLayout {
    int width = 1920;
    int height = 1080;
    int buttons_per_palette = 40;  // the tree grows with these: four palettes and a toolbar
};

struct FakeArchicad {
    HostWindow host;  // the record discovery makes of the main window
    Hwnd canvas{};
};

// Adds the process and the windows to desk, the canvas painted with view (cut to the
// canvas's size, or repeated where the view is smaller) and the rest in flat chrome colours.
FakeArchicad add_archicad(testing::FakeWindowSystem& desk, const ArchicadLayout& layout,
                          const Picture& view);

// Descendants of the main window that add_archicad makes for a layout.
int archicad_window_count(const ArchicadLayout& layout);

}  // namespace orvex::bench
