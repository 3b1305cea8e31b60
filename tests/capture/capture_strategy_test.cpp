/*
 * Runs capture_host on the fake desktop and checks which source the picture came from: the printed
 * window, whole or cropped to the canvas pane, then the pane printed by itself, then the screen.
 * Window, pane and screen are painted with different patterns, so comparing pixels shows both the
 * source and the offset. The fixtures set up the host, and each test arranges panes and failures
 * before it captures. Console lines, recorded calls and pauses then confirm the path taken.
 */
#include "orvex_render/capture/capture_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/capture/capture_desk.h"
#include "tests/support/recording_console.h"

namespace orvex {
namespace {

using testing::Bgra;
using testing::busy_pixel;

constexpr Rect HOST_RECT{100, 50, 1100, 850};  // 1000 x 800
constexpr Rect PANE_RECT{300, 150, 900, 650};  // 600 x 500, central, at (200, 100) in the window

// Expected on every path that turns to the screen, also when the grab itself then fails.
const std::string FALLBACK = "Orvex: PrintWindow failed \xE2\x80\x94 falling back to screen grab.";

// The casts wrap modulo 256. At (0, 0) this gives 1, 2, 9 where busy_pixel gives 0, 0, 0, so a
// window print cannot pass for the pane.
Bgra pane_pixel(int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x * 5 + 1), static_cast<std::uint8_t>(y * 3 + 2),
                static_cast<std::uint8_t>(x + y + 9), 0xFF};
}

// The offset keeps both arguments positive even for a minimised window's rectangle, whose corner
// -32000 becomes 8000. It also shifts the second channel by 6 * 40000, which is 128 modulo 256, so
// the screen never equals the window pattern for the same arguments.
Bgra screen_at(int x, int y) {
    return busy_pixel(x + 40000, y + 40000);
}

// Every pixel of the picture against what it should show at picture point (x, y).
::testing::AssertionResult shows(const Picture& picture, int width, int height,
                                 const std::function<Bgra(int, int)>& expected) {
    // The size comes first, because the loop below reads rows and columns up to the expected size.
    if (picture.width != width || picture.height != height)
        return ::testing::AssertionFailure() << "size " << picture.width << "x" << picture.height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A picture holds three bytes per pixel, red first; the fourth channel of Bgra has no
            // counterpart and is not compared.
            const std::uint8_t* p = picture.row(y) + x * 3;
            const Bgra e = expected(x, y);
            if (p[0] != e.r || p[1] != e.g || p[2] != e.b)
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// The area is captured by value, since the returned function outlives the parameter.
std::function<Bgra(int, int)> screen_from(Rect area) {
    return [area](int x, int y) { return screen_at(area.left + x, area.top + y); };
}

class CaptureHost : public testing::CaptureDeskTest {
protected:
    testing::RecordingConsole out;
    // Initialised after the base class's desk, which add_host needs, and before the constructor
    // body, which paints this window.
    HostWindow host = add_host(HOST_RECT);

    CaptureHost() {
        desk.paint(host._hWnd, busy_pixel);
        desk.set_screen(screen_at);
    }

    // The rectangle is in screen coordinates, while pane_pixel counts from the pane's own corner,
    // even where that corner lies outside the window.
    Hwnd add_pane(Rect rect) {
        const Hwnd pane = add_child(host._hWnd, rect, u"DGUserItemClass");
        desk.paint(pane, pane_pixel);
        return pane;
    }

    CaptureOutcome capture() { return capture_host(desk, out, host); }

    void expect_lines(const std::vector<std::string>& lines) { EXPECT_EQ(out.lines(), lines); }
};

TEST_F(CaptureHost, CropsTheWholeWindowToTheCanvas) {
    add_pane(PANE_RECT);
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_EQ(outcome.reason, "");
    EXPECT_TRUE(shows(*outcome.picture, 600, 500, pane_pixel));
    expect_lines({"Orvex: captured clean canvas via full-window crop (600x500 px)"});
    // The crop is cut from the single print of the window, and a window that is already shown
    // needs neither a restore nor a pause.
    EXPECT_EQ(desk.count("PrintWindow"), 1);
    EXPECT_EQ(desk.count("ShowWindow"), 0);
    EXPECT_TRUE(desk.sleeps().empty());
}

TEST_F(CaptureHost, CropBoxOfAHundredPixelsOrLessGivesTheWholeWindow) {
    struct Case {
        const char* name;
        Rect pane;
        std::string line;
        int width, height;  // of the picture
    };
    const std::string whole = "Orvex: captured full ArchiCAD window (1000x800 px)";
    const std::string crop = "Orvex: captured clean canvas via full-window crop ";
    // The box starts at the pane's corner and stops at the window's edge. A pane at 1000 starts in
    // window column 900 and leaves 100 of the 1000 columns, which is too few; one at 999 leaves
    // 101 and is cropped. Rows work the same way: 750 leaves 100 of 800, 749 leaves 101. One side
    // that is too small is enough to give the whole window.
    const Case cases[] = {
        {"box 100 wide", {1000, 150, 1300, 650}, whole, 1000, 800},
        {"box 101 wide", {999, 150, 1299, 650}, crop + "(101x500 px)", 101, 500},
        {"box 100 high", {300, 750, 900, 1050}, whole, 1000, 800},
        {"box 101 high", {300, 749, 900, 1049}, crop + "(600x101 px)", 600, 101},
        {"box 101 x 101", {999, 749, 1399, 1149}, crop + "(101x101 px)", 101, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hwnd pane = add_pane(c.pane);
        const CaptureOutcome outcome = capture();
        ASSERT_TRUE(outcome.picture.has_value());
        ASSERT_EQ(out.lines(), std::vector<std::string>{c.line});
        // No crop in the table is 1000 wide, so that width marks the uncropped window, which
        // starts at its own corner.
        const int left = c.width == 1000 ? 0 : c.pane.left - HOST_RECT.left;
        const int top = c.width == 1000 ? 0 : c.pane.top - HOST_RECT.top;
        EXPECT_TRUE(shows(*outcome.picture, c.width, c.height, [&](int x, int y) {
            const int wx = left + x, wy = top + y;  // window-relative
            // The pane shows in the uncropped picture too, because printing the window includes
            // its children.
            const bool in_pane =
                wx >= c.pane.left - HOST_RECT.left && wx < c.pane.right - HOST_RECT.left &&
                wy >= c.pane.top - HOST_RECT.top && wy < c.pane.bottom - HOST_RECT.top;
            return in_pane ? pane_pixel(wx - (c.pane.left - HOST_RECT.left),
                                        wy - (c.pane.top - HOST_RECT.top))
                           : busy_pixel(wx, wy);
        }));
        // The next case needs its own pane as the only candidate and a console without this case's
        // line.
        desk.remove_window(pane);
        out.clear();
    }
}

TEST_F(CaptureHost, PaneLeftOfTheWindowGivesABoxFromZeroAsWideAsThePane) {
    add_pane({90, 150, 690, 650});  // 10 px left of the window
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    expect_lines({"Orvex: captured clean canvas via full-window crop (600x500 px)"});
    // Window columns 0 to 599: the pane up to column 589, then 10 columns of the window.
    EXPECT_TRUE(shows(*outcome.picture, 600, 500, [](int x, int y) {
        // The pane's first 10 columns lie outside the window, hence x + 10. The box starts 150 -
        // 50 rows down, hence y + 100.
        return x < 590 ? pane_pixel(x + 10, y) : busy_pixel(x, y + 100);
    }));
}

TEST_F(CaptureHost, BlankCropGoesToTheCanvasChild) {
    const Hwnd pane = add_pane(PANE_RECT);
    // Black only as part of the host's print: the crop is blank, but the second print, of the pane
    // alone, succeeds.
    desk.set_black_when_ancestor_printed(pane);
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_TRUE(shows(*outcome.picture, 600, 500, pane_pixel));
    expect_lines({"Orvex: captured canvas child directly (600x500 px)"});
    EXPECT_EQ(desk.count("PrintWindow"), 2);
}

TEST_F(CaptureHost, FailedWholeWindowCaptureGoesToTheCanvasChild) {
    add_pane(PANE_RECT);
    // Only the first print fails, the one of the window; the pane's own print after it works.
    desk.fail_next("PrintWindow");
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_TRUE(shows(*outcome.picture, 600, 500, pane_pixel));
    expect_lines({"Orvex: captured canvas child directly (600x500 px)"});
}

TEST_F(CaptureHost, BlankCropAndBlankChildGrabThePaneFromTheScreenNeverTheWholeWindow) {
    // Another window starts in front, so the foreground check below proves that the capture
    // activated the host.
    const Hwnd other = add_window({0, 0, 50, 50}, u"Other");
    desk.set_foreground(other);
    const Hwnd pane = add_pane(PANE_RECT);
    // Black in every print, so neither the crop nor the pane itself is usable.
    desk.set_prints_black(pane);
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_EQ(outcome.reason, "");
    EXPECT_TRUE(shows(*outcome.picture, 600, 500, screen_from(PANE_RECT)));
    expect_lines({FALLBACK});
    EXPECT_EQ(desk.foreground(), host._hWnd);
    EXPECT_EQ(desk.sleeps(), std::vector<std::uint32_t>{600});
    // The pause comes after the activation and before the grab.
    expect_first_calls_in_order({"SetForegroundWindow", "Sleep", "BitBlt"});
}

TEST_F(CaptureHost, WithoutPaneTheWholeWindowOrTheWindowRectangleOfTheScreen) {
    // A toolbar: no candidate. It sits at the window's corner, so it shows the same pixels.
    const Hwnd toolbar = add_child(host._hWnd, {100, 50, 1100, 100});
    desk.paint(toolbar, busy_pixel);
    CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_TRUE(shows(*outcome.picture, 1000, 800, busy_pixel));
    expect_lines({"Orvex: captured full ArchiCAD window (1000x800 px)"});
    EXPECT_EQ(desk.count("PrintWindow"), 1);

    for (const char* failure : {"blank window", "failed capture"}) {
        SCOPED_TRACE(failure);
        out.clear();
        desk.clear_calls();
        if (failure == std::string("blank window")) {
            desk.set_prints_black(host._hWnd);
            // The toolbar covers part of the window, so unless it is black too the print would not
            // count as blank.
            desk.set_prints_black(toolbar);
        } else {
            desk.fail_next("GetWindowDC");
        }
        outcome = capture();
        ASSERT_TRUE(outcome.picture.has_value());
        EXPECT_TRUE(shows(*outcome.picture, 1000, 800, screen_from(HOST_RECT)));
        expect_lines({FALLBACK});
        // Without a device context nothing gets printed, so the failed capture makes no
        // PrintWindow call. With no pane to try next, the blank window is printed just once.
        EXPECT_EQ(desk.count("PrintWindow"), failure == std::string("blank window") ? 1 : 0);
        desk.set_prints_black(host._hWnd, false);
        desk.set_prints_black(toolbar, false);
    }
}

TEST_F(CaptureHost, SideWithoutPositiveSizeIsCapturedAtTheFallbackSize) {
    struct Case {
        std::int32_t width, height;
        std::string line;
    };
    const Case cases[] = {
        {0, 800, "Orvex: captured full ArchiCAD window (1920x800 px)"},
        {1000, 0, "Orvex: captured full ArchiCAD window (1000x1080 px)"},
        {-5, 800, "Orvex: captured full ArchiCAD window (1920x800 px)"},
        {0, -1, "Orvex: captured full ArchiCAD window (1920x1080 px)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Only the copied record gets the odd size; the fake window keeps its 1000 x 800.
        HostWindow record = host;
        record.width = c.width;
        record.height = c.height;
        out.clear();
        const CaptureOutcome outcome = capture_host(desk, out, record);
        ASSERT_TRUE(outcome.picture.has_value());
        // Each side falls back by itself: a width of 0 beside a height of 800 gives 1920 x 800.
        const int width = c.width > 0 ? c.width : 1920;
        const int height = c.height > 0 ? c.height : 1080;
        // The window paints its 1000 x 800; the rest of the picture stays black.
        EXPECT_TRUE(shows(*outcome.picture, width, height, [](int x, int y) {
            return x < 1000 && y < 800 ? busy_pixel(x, y) : Bgra{};
        }));
        expect_lines({c.line});
    }
}

// Discovery records a minimised window with the rectangle Windows reports for it
// and the placeholder size; the window itself comes back at its real place.
class CaptureMinimisedHost : public CaptureHost {
protected:
    static constexpr Rect RESTORED{0, 0, 1600, 900};
    // 160 wide and 28 high, the size to expect when this rectangle is grabbed.
    static constexpr Rect MINIMISED{-32000, -32000, -31840, -31972};
    // The restored window sits at (0, 0), so these numbers serve as screen and as window
    // coordinates alike.
    static constexpr Rect CANVAS{100, 100, 1300, 800};  // 1200 x 700

    // Initialised after the base fixture is complete, because it removes that fixture's window.
    // From then on host names a window that no longer exists, and tests here must use record.
    HostWindow record = minimised_record();

    HostWindow minimised_record() {
        desk.remove_window(host._hWnd);
        testing::WindowSetup setup;
        setup.title = u"ARCHICAD";
        setup.rect = RESTORED;
        setup.minimized = true;
        const Hwnd window = desk.add_window(setup);
        desk.paint(window, busy_pixel);
        HostWindow r{window,        u"ARCHICAD",     MINIMISED.left,
                     MINIMISED.top, MINIMISED.right, MINIMISED.bottom};
        r.width = 1920;
        r.height = 1080;
        r.isMinimized = true;
        return r;
    }

    Hwnd add_canvas() {
        const Hwnd canvas = add_child(record._hWnd, CANVAS, u"DGUserItemClass");
        desk.paint(canvas, pane_pixel);
        return canvas;
    }

    // Hides the base version, which would pass on the removed host.
    CaptureOutcome capture() { return capture_host(desk, out, record); }
};

TEST_F(CaptureMinimisedHost, IsRestoredThenCapturedWholeAtThePlaceholderSize) {
    add_canvas();
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    // The size is the record's, not the 1600 x 900 of the restored window, and nothing is cropped
    // although a canvas exists.
    expect_lines({"Orvex: captured full ArchiCAD window (1920x1080 px)"});
    EXPECT_TRUE(shows(*outcome.picture, 1920, 1080, [](int x, int y) {
        const bool in_canvas = x >= 100 && x < 1300 && y >= 100 && y < 800;
        if (in_canvas) return pane_pixel(x - 100, y - 100);
        // Beyond column 1599 or row 899 the window paints nothing, so the picture stays black
        // there.
        return x < 1600 && y < 900 ? busy_pixel(x, y) : Bgra{};
    }));
    EXPECT_FALSE(desk.is_minimized(record._hWnd));
    // One pause, for the restore; a print that succeeds needs no activation and so no second
    // pause.
    EXPECT_EQ(desk.sleeps(), std::vector<std::uint32_t>{500});
    // Restored and paused before the search looks at the descendants.
    expect_first_calls_in_order({"ShowWindow", "Sleep", "EnumChildWindows"});
    // The probe for a hung host comes first: the restore would wait on its thread.
    const std::vector<testing::Call> calls = desk.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "SendMessageTimeoutW");
    EXPECT_EQ(calls[1].name, "ShowWindow");
    EXPECT_EQ(calls[1].args,
              (std::vector<std::int64_t>{static_cast<std::int64_t>(record._hWnd), 9}));
}

TEST_F(CaptureMinimisedHost, BlankWindowFallsToTheCanvasAtItsRealSizeThenToItsRectangle) {
    desk.set_prints_black(record._hWnd);
    const Hwnd canvas = add_canvas();
    // Printed through its host the canvas is black, but asked directly it still paints.
    desk.set_black_when_ancestor_printed(canvas);
    CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    EXPECT_TRUE(shows(*outcome.picture, 1200, 700, pane_pixel));
    expect_lines({"Orvex: captured canvas child directly (1200x700 px)"});

    out.clear();
    // Now the canvas's own print is blank as well, which leaves only the screen.
    desk.set_prints_black(canvas);
    outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    // The grab takes the canvas where it really is, not the recorded rectangle of the minimised
    // window.
    EXPECT_TRUE(shows(*outcome.picture, 1200, 700, screen_from(CANVAS)));
    expect_lines({FALLBACK});
}

TEST_F(CaptureMinimisedHost, WithoutCanvasTheBlankWindowGrabsTheRecordedRectangle) {
    desk.set_prints_black(record._hWnd);
    const CaptureOutcome outcome = capture();
    ASSERT_TRUE(outcome.picture.has_value());
    // With no canvas to measure, the grab keeps to the record, although the window itself is back
    // at 1600 x 900.
    EXPECT_TRUE(shows(*outcome.picture, 160, 28, screen_from(MINIMISED)));
    expect_lines({FALLBACK});
    // 500 after the restore, then 600 after the activation that precedes the grab.
    EXPECT_EQ(desk.sleeps(), (std::vector<std::uint32_t>{500, 600}));
}

TEST_F(CaptureHost, FailedGrabGivesItsErrorAsTheReason) {
    struct Case {
        const char* name;
        bool with_pane;
        Rect record_rect;
        const char* fail;
        std::string reason;
    };
    const Case cases[] = {
        {"the pane's grab", true, HOST_RECT, "BitBlt", "grab_failed: BitBlt failed (error 6)"},
        {"the window's grab", false, HOST_RECT, "BitBlt", "grab_failed: BitBlt failed (error 6)"},
        {"a window rectangle without width",
         false,
         {100, 50, 100, 850},
         nullptr,
         "grab_failed: empty rectangle 0x800"},
    };
    // With the host black, all three cases get as far as the screen grab.
    desk.set_prints_black(host._hWnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hwnd pane = c.with_pane ? add_pane(PANE_RECT) : Hwnd{};
        if (c.with_pane) desk.set_prints_black(pane);
        // The third case needs no injected failure: left and right are both 100, so the rectangle
        // is 0 wide and 850 - 50 = 800 high, and is refused as empty.
        if (c.fail != nullptr) desk.fail_next(c.fail);
        HostWindow record{host._hWnd,        u"ARCHICAD",         c.record_rect.left,
                          c.record_rect.top, c.record_rect.right, c.record_rect.bottom};
        out.clear();
        const CaptureOutcome outcome = capture_host(desk, out, record);
        EXPECT_FALSE(outcome.picture.has_value());
        EXPECT_EQ(outcome.reason, c.reason);
        expect_lines({FALLBACK});
        // Checked within each case, so that a leak on a failure path is reported under that case's
        // name.
        EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
        if (c.with_pane) desk.remove_window(pane);
    }
}

TEST_F(CaptureHost, HungHostIsOnlyGrabbedFromTheScreen) {
    add_pane(PANE_RECT);
    desk.set_hung(host._hWnd);
    // The flag alone changes, not the fake window. When it is set the capture would otherwise
    // begin with a restore, which a hung host must not be asked for.
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "shown");
        host.isMinimized = minimised;
        desk.clear_calls();
        out.clear();
        const CaptureOutcome outcome = capture();
        ASSERT_TRUE(outcome.picture.has_value());
        // The pane's rectangle is still found while the host hangs, so the grab is no larger than
        // the canvas.
        EXPECT_TRUE(shows(*outcome.picture, 600, 500, screen_from(PANE_RECT)));
        expect_lines({FALLBACK});
        for (const char* waits_on_the_host :
             {"ShowWindow", "PrintWindow", "SetForegroundWindow", "BringWindowToTop"})
            EXPECT_EQ(desk.count(waits_on_the_host), 0) << waits_on_the_host;
        // No activation took place, so there is nothing to pause for.
        EXPECT_TRUE(desk.sleeps().empty());
        const std::vector<testing::Call> calls = desk.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().name, "SendMessageTimeoutW");
        // After the window come message 0 with two zero parameters, the flags, and a limit of 1000
        // milliseconds, which bounds how long the probe waits.
        EXPECT_EQ(
            calls.front().args,
            (std::vector<std::int64_t>{static_cast<std::int64_t>(host._hWnd), 0, 0, 0, 3, 1000}));
    }
}

}  // namespace
}  // namespace orvex
