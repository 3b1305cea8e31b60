/*
 * Checks that grab_screen copies a rectangle of the screen into a picture, or gives an error text
 * instead. The fake screen's colour depends on the point, so a copy from the wrong place is
 * noticed. Further tests pass rectangles without a usable size and make GDI calls fail or throw,
 * then look at the message and at the objects still alive.
 */
#include "orvex_render/capture/screen_grab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "tests/capture/capture_desk.h"

namespace orvex {
namespace {

using testing::Bgra;
using GrabScreen = testing::CaptureDeskTest;

// A screen whose every point tells where it is, negative coordinates included.
Bgra screen_at(int x, int y) {
    // The offsets keep the arguments positive for the negative points used here: -300,-20 becomes
    // 4700,6980.
    return testing::busy_pixel(x + 5000, y + 7000);
}

TEST_F(GrabScreen, GivesWhatTheScreenShowsInTheRectangle) {
    desk.set_screen(screen_at);
    const Rect area{-300, -20, -260, 10};  // on a monitor left of and above the primary one
    const ScreenGrab grab = grab_screen(desk, area);
    ASSERT_TRUE(grab.picture.has_value()) << grab.error;
    EXPECT_EQ(grab.error, "");
    ASSERT_EQ(grab.picture->width, 40);
    ASSERT_EQ(grab.picture->height, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* p = grab.picture->row(y) + x * 3;
            const Bgra expected = screen_at(area.left + x, area.top + y);
            ASSERT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}),
                      (std::array<std::uint8_t, 3>{expected.r, expected.g, expected.b}))
                << x << "," << y;
        }
    const auto blit = first_call_args("BitBlt");
    ASSERT_TRUE(blit.has_value());
    EXPECT_EQ(blit->at(8), 0x40CC0020) << "SRCCOPY | CAPTUREBLT";
}

TEST_F(GrabScreen, RectangleWithoutAreaIsAnError) {
    struct Case {
        Rect area;
        const char* error;
    };
    // The size needs more than 32 bits: from the lowest int to the highest is 4294967295, which
    // would wrap to -1 and be reported as empty.
    const Case cases[] = {
        {{0, 0, 0, 0}, "empty rectangle 0x0"},
        {{10, 10, 5, 20}, "empty rectangle -5x10"},
        {{10, 10, 20, 10}, "empty rectangle 10x0"},
        {{-2147483647 - 1, 0, 2147483647, 10}, "rectangle too large 4294967295x10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ScreenGrab grab = grab_screen(desk, c.area);
        EXPECT_FALSE(grab.picture.has_value());
        EXPECT_EQ(grab.error, c.error);
    }
    // Bad rectangles are refused before the screen DC is asked for, so there is nothing to
    // release.
    EXPECT_EQ(desk.count("GetDC"), 0);
}

TEST_F(GrabScreen, FailedStepNamesTheCallAndReleasesAll) {
    const Rect area{0, 0, 40, 30};
    for (const char* step :
         {"GetDC", "CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject", "GetDIBits"}) {
        SCOPED_TRACE(step);
        desk.fail_next(step);
        const ScreenGrab grab = grab_screen(desk, area);
        EXPECT_FALSE(grab.picture.has_value());
        // rfind limited to position 0 is a starts-with test; the error number is left open here
        // and fixed only for BitBlt below.
        EXPECT_EQ(grab.error.rfind(std::string(step) + " failed (error ", 0), 0u) << grab.error;
        EXPECT_EQ(grab.error.back(), ')');
        EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
    }
    desk.fail_next("BitBlt");
    const ScreenGrab grab = grab_screen(desk, area);
    EXPECT_FALSE(grab.picture.has_value());
    EXPECT_EQ(grab.error, "BitBlt failed (error 6)");
    EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();

    desk.throw_at("GetDIBits");
    EXPECT_EQ(grab_screen(desk, area).error, "out of memory");
    EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();

    // No clear_failures comes before this grab, so it also shows that the armed failures were used
    // up.
    EXPECT_TRUE(grab_screen(desk, area).picture.has_value());
}

}  // namespace
}  // namespace orvex
