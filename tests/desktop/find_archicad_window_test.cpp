/*
 * Checks the complete search, from the process scan through two passes over the windows to the
 * report when both fail. The first pass needs the name in the title and a size above the limit,
 * and also the host's pid while a host runs. If it finds nothing, the second pass lists the
 * windows again, matching by owner or, with no host, by title. The number of EnumWindows calls
 * tells the tests which pass gave the answer.
 */
#include "orvex_render/desktop/discovery.h"

#include <gtest/gtest.h>

#include <string>

#include "orvex_render/base/utf16_text.h"
#include "tests/desktop/discovery_desk.h"

namespace orvex::testing {
namespace {

// Adds nothing to the fixture; TEST_F uses the class name as the suite name.
class FindArchicadWindow : public DiscoveryTest {};

TEST_F(FindArchicadWindow, FirstPassTakesAnyProcessByTitleAndEndsThere) {
    const Hwnd viewer = add(u"Forum thread about archicad", sized(800, 600), OTHER_PID);
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, viewer);
    EXPECT_EQ(desk.count("EnumWindows"), 1);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(FindArchicadWindow, FirstPassReturnsListedWindowAsItWasListed) {
    struct Case {
        int w, h;
        int expected_width;  // the listed size, or the second pass's placeholder
    };
    // The limit of 300 is strict in the first pass and holds for minimised windows as well. The
    // last two cases therefore fall through to the second pass, which reports width 1920.
    const Case cases[] = {{301, 301, 301}, {300, 1000, 1920}, {1000, 300, 1920}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        // Some window managers keep a minimised window's full rectangle.
        const Hwnd w = add(u"ArchiCAD 27", sized(c.w, c.h), OTHER_PID, true);
        const auto found = find_archicad_window(desk, console);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->isMinimized);
        EXPECT_EQ(found->width, c.expected_width);
        desk.remove_window(w);
    }
}

TEST_F(FindArchicadWindow, FirstPassTakesLargestAndEarliestOnTies) {
    add(u"ArchiCAD - small", sized(800, 600));
    // Areas in order of adding are 480000, 960000 and 960000, so the second window wins and the
    // third only ties with it.
    const Hwnd first_large = add(u"ArchiCAD - large", sized(1200, 800));
    add(u"ArchiCAD - large too", sized(800, 1200));
    add(u"Untitled", sized(1920, 1080));
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, first_large);
}

TEST_F(FindArchicadWindow, FallsBackToSecondPassWhenFirstFindsNothing) {
    host_process_runs();
    const Hwnd host = add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, host);
    EXPECT_EQ(desk.count("EnumWindows"), 2);
}

TEST_F(FindArchicadWindow, FallsBackToSecondPassWhenListingFails) {
    const Hwnd w = add(u"ArchiCAD 27", sized(1200, 800));
    // Spent on the first pass, so the second enumeration works normally.
    desk.fail_next("EnumWindows");
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, w);
    EXPECT_EQ(desk.count("EnumWindows"), 2);
}

TEST_F(FindArchicadWindow, WindowOfAnotherProcessNamingArchicadLosesWhileHostRuns) {
    // From here on a title match alone is not enough: the browser is the largest window in both
    // rounds but has a foreign pid.
    host_process_runs();
    add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    struct Case {
        std::u16string host_title;
        int enumerations;
    };
    const Case cases[] = {{u"ArchiCAD 27 - Floor Plan", 1}, {u"Untitled - Floor Plan", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.host_title));
        desk.clear_calls();
        const Hwnd host = add(c.host_title, sized(1600, 900), HOST_PID);
        const auto found = find_archicad_window(desk, console);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->_hWnd, host);
        EXPECT_EQ(desk.count("EnumWindows"), c.enumerations);
        desk.remove_window(host);
    }
}

TEST_F(FindArchicadWindow, WithoutHostProcessTheLargestNamedWindowIsTaken) {
    const Hwnd browser = add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    // Its pid looks like the host's, but no such process is on the desk, so it competes by title
    // and area alone.
    add(u"ArchiCAD 27 - Floor Plan", sized(1600, 900), HOST_PID);
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, browser);
}

TEST_F(FindArchicadWindow, ProcessesAreScannedOncePerDiscovery) {
    host_process_runs();
    // Lacks the name, so both passes run and a scan made per pass would be counted twice.
    add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    ASSERT_TRUE(find_archicad_window(desk, console));
    EXPECT_EQ(desk.count("CreateToolhelp32Snapshot"), 1);
}

TEST_F(FindArchicadWindow, FailedProcessScanMatchesByTitle) {
    host_process_runs();
    add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    const Hwnd named = add(u"my ArchiCad project", PARKED, OTHER_PID, true);
    desk.fail_next("CreateToolhelp32Snapshot");
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, named);
    EXPECT_EQ(found->width, 1920);
}

TEST_F(FindArchicadWindow, NothingFoundPrintsTheDiagnosticsOnce) {
    add(u"Mail", sized(800, 600));
    // The header must come once per search, not once per pass.
    EXPECT_FALSE(find_archicad_window(desk, console));
    EXPECT_EQ(console.lines(), (Lines{NOT_DETECTED, "  \u2022 Mail"}));
}

}  // namespace
}  // namespace orvex::testing
