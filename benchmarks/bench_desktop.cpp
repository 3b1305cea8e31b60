/*
 * Builds a window tree on the fake desktop, parents before children because each child is added
 * with its parent's handle. Every window goes through one helper, which gives them all the same
 * process id and only the parentless one a title. Positions are worked out from the layout's width
 * and height, and the main window's record is filled from the same values.
 */
#include "benchmarks/bench_desktop.h"

#include <algorithm>
#include <string>

namespace orvex::bench {
namespace {

constexpr std::uint32_t ARCHICAD_PID = 4242;
constexpr int PALETTES = 4;
constexpr int TOOLBAR_BUTTONS = 60;
const std::u16string TITLE = u"ARCHICAD 27 - [Untitled / 3D]";

using testing::Bgra;
using testing::FakeWindowSystem;
using testing::WindowSetup;

Hwnd add(FakeWindowSystem& desk, Hwnd parent, std::u16string cls, Rect rect, Bgra fill) {
    WindowSetup setup;
    setup.title = parent == Hwnd{} ? TITLE : u"";
    setup.cls = std::move(cls);
    setup.rect = rect;
    setup.parent = parent;
    setup.pid = ARCHICAD_PID;
    setup.fill = fill;
    return desk.add_window(setup);
}

// A row of small buttons inside parent, wrapping inside its rectangle.
void add_buttons(FakeWindowSystem& desk, Hwnd parent, Rect area, int count) {
    constexpr int SIDE = 24;
    // At least one, as an area narrower than a button would otherwise cause a division by zero
    // below.
    const int per_row = std::max(1, area.width() / SIDE);
    for (int i = 0; i < count; ++i) {
        const int x = area.left + (i % per_row) * SIDE;
        // Rows past the bottom start again near the top, over earlier ones. In a toolbar 640 wide
        // and 40 high, 26 buttons fit a row and the third row lands at 48 % 40 = 8.
        const int y = area.top + (i / per_row) * SIDE % std::max(SIDE, area.height());
        add(desk, parent, u"Button", {x, y, x + SIDE - 2, y + SIDE - 2}, Bgra{200, 200, 200, 255});
    }
}

}  // namespace

// Must be kept in step with add_archicad. The default layout gives 5 + 60 + 4 * 41 = 229.
int archicad_window_count(const ArchicadLayout& layout) {
    // tab strip, toolbar, quick options, the frame around the view and the canvas, each
    // palette with its buttons
    return 5 + TOOLBAR_BUTTONS + PALETTES * (1 + layout.buttons_per_palette);
}

FakeArchicad add_archicad(FakeWindowSystem& desk, const ArchicadLayout& layout,
                          const Picture& view) {
    desk.add_process(ARCHICAD_PID, u"ARCHICAD.exe");
    const int w = layout.width, h = layout.height;
    const Hwnd host = add(desk, Hwnd{}, u"ArchiCAD Main", {0, 0, w, h}, Bgra{240, 240, 240, 255});
    const int palette_w = w / 8;
    const Hwnd toolbar = add(desk, host, u"ToolBar", {0, 30, w, 70}, Bgra{230, 230, 230, 255});
    add_buttons(desk, toolbar, {0, 30, w, 70}, TOOLBAR_BUTTONS);
    add(desk, host, u"TabStrip", {palette_w, 70, w - palette_w, 95}, Bgra{220, 220, 220, 255});
    add(desk, host, u"QuickOptions", {0, h - 30, w, h}, Bgra{225, 225, 225, 255});
    for (int p = 0; p < PALETTES; ++p) {
        const int left = p < 2 ? 0 : w - palette_w;
        // The 125 is the 95 rows above the palettes and the 30 below. At a height of 1080 the tops
        // are 95 and 572, each palette 477 high.
        const int top = 95 + (p % 2) * (h - 125) / 2;
        const Rect rect{left, top, left + palette_w, top + (h - 125) / 2};
        const Hwnd palette = add(desk, host, u"Palette", rect, Bgra{235, 235, 235, 255});
        add_buttons(desk, palette, rect, layout.buttons_per_palette);
    }
    const Rect view_rect{palette_w, 95, w - palette_w, h - 30};
    const Hwnd frame = add(desk, host, u"MDIClient", view_rect, Bgra{128, 128, 128, 255});
    const Hwnd canvas = add(desk, frame, u"DGUserItemClass", view_rect, Bgra{0, 0, 0, 255});
    // The callback holds view by reference and a caller may pass a temporary, so paint has to
    // finish with it before this function returns.
    desk.paint(canvas, [&view](int x, int y) {
        const std::uint8_t* p = view.row(y % view.height) + (x % view.width) * 3;
        return Bgra{p[2], p[1], p[0], 255};
    });
    return {HostWindow{host, TITLE, 0, 0, w, h}, canvas};
}

}  // namespace orvex::bench
