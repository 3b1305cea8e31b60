#pragma once
// The fake desktop as the capture tests use it: every test is a leak test too.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "orvex_render/desktop/host_window.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/leak_check.h"

namespace orvex::testing {

class CaptureDeskTest : public ::testing::Test {
protected:
    FakeWindowSystem desk;

    void TearDown() override { expect_nothing_left_alive(desk); }

    Hwnd add_window(Rect rect, std::u16string cls = u"Pane", Hwnd parent = Hwnd{}) {
        WindowSetup setup;
        setup.title = parent == Hwnd{} ? u"ARCHICAD" : u"";
        setup.cls = std::move(cls);
        setup.rect = rect;
        setup.parent = parent;
        return desk.add_window(setup);
    }

    Hwnd add_child(Hwnd parent, Rect rect, std::u16string cls = u"Pane") {
        return add_window(rect, std::move(cls), parent);
    }

    // A top-level window, and the record discovery would make of it.
    HostWindow add_host(Rect rect) {
        const Hwnd window = add_window(rect, u"Host");
        return HostWindow{window, u"ARCHICAD", rect.left, rect.top, rect.right, rect.bottom};
    }
};

// A pixel of a picture with something in it: every channel spreads far beyond the
// blank tolerance, and neighbours differ.
inline Bgra busy_pixel(int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x + y * 5),
                static_cast<std::uint8_t>((x * 3) ^ (y * 11)), 0xFF};
}

}  // namespace orvex::testing
