#pragma once
// The fake desktop as the capture tests use it: every test is a leak test too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

    // The arguments of the first call of that name; std::nullopt when none was made.
    std::optional<std::vector<std::int64_t>> first_call_args(const std::string& name) const {
        for (const Call& call : desk.calls())
            if (call.name == name) return call.args;
        return std::nullopt;
    }

    // The first call of each name comes after the first call of the name before it,
    // and the last one was made.
    void expect_first_calls_in_order(const std::vector<std::string>& order) const {
        const std::vector<std::string> names = desk.call_names();
        std::vector<std::vector<std::string>::const_iterator> firsts;
        for (const std::string& name : order)
            firsts.push_back(std::find(names.begin(), names.end(), name));
        for (std::size_t i = 1; i < firsts.size(); ++i)
            EXPECT_LT(firsts[i - 1], firsts[i]) << order[i - 1] << " before " << order[i];
        EXPECT_NE(firsts.back(), names.end()) << order.back();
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
