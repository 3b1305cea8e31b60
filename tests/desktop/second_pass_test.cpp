/*
 * Runs _find_archicad_winapi against a fake desktop and checks which window comes back and what
 * reaches the console. The tests add windows, run the search and compare the result. The last
 * argument chooses the rule: with HOST_RUNS the owning process decides, with NO_HOST the title
 * does. Tests that loop over cases share one desktop, so they remove their windows before the next
 * case.
 */
#include "orvex_render/desktop/discovery.h"

#include <gtest/gtest.h>

#include <string>

#include "orvex_render/base/utf16_text.h"
#include "tests/desktop/discovery_desk.h"

namespace orvex::testing {
namespace {

// Adds nothing to DiscoveryTest. GoogleTest builds a new fixture for each test, so windows and
// console lines do not carry over from one test to the next.
class SecondPass : public DiscoveryTest {};

TEST_F(SecondPass, TitleOfTwoUnitsIsSkippedAndOfThreeIsRead) {
    // Owner and size would both do, so the title's length is the only reason to skip this window.
    // It is not listed in the diagnostics either.
    add(u"AC", sized(1200, 800), HOST_PID);
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), Lines{NOT_DETECTED});

    // The larger "AC" window is still there. Were it a candidate, its 1200 x 800 would beat 400 x
    // 400, so finding "ACx" shows that it is skipped and not merely outranked.
    add(u"ACx", sized(400, 400), HOST_PID);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, u"ACx");
    EXPECT_EQ(console.lines().size(), 1u);
}

// The limit is strict: 301 x 301 passes, and a single side of 300 fails however long the other is.
// A minimised window passes even at 0 x 0, because its rectangle is not measured against the
// limit.
TEST_F(SecondPass, BothSidesMustExceed300UnlessMinimised) {
    struct Case {
        int w, h;
        bool minimized;
        bool accepted;
    };
    const Case cases[] = {
        {301, 301, false, true},  {300, 1000, false, false}, {1000, 300, false, false},
        {301, 300, false, false}, {300, 300, true, true},    {0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " minimized=" << c.minimized);
        const Hwnd w = add(u"Plan", sized(c.w, c.h), HOST_PID, c.minimized);
        EXPECT_EQ(_find_archicad_winapi(desk, console, HOST_RUNS).has_value(), c.accepted);
        // Without this the accepted 301 x 301 window would stay and make the later rejected cases
        // find a match.
        desk.remove_window(w);
    }
}

TEST_F(SecondPass, WhileHostRunsMatchesItsWindowsWhateverTheirTitle) {
    // A decoy with the name in its title and a larger area than the host's window. It loses
    // because it belongs to another process.
    add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    const Hwnd host = add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, host);
    EXPECT_EQ(found->title, u"Untitled - Floor Plan");
    EXPECT_EQ(found->left, 100);
    // The bottom edge of 850 less the height of 800 puts the top at 50.
    EXPECT_EQ(found->bottom, 850);
    EXPECT_EQ(found->width, 1200);
    EXPECT_EQ(found->height, 800);
    EXPECT_FALSE(found->isMinimized);
}

TEST_F(SecondPass, WithoutHostMatchesTheNameInAnyLetterCase) {
    struct Case {
        std::u16string title;
        bool matched;
    };
    // The name has to appear unbroken and complete, so a space inside it or a missing last letter
    // is no match.
    const Case cases[] = {
        {u"ArchiCAD 27 - 3D", true}, {u"my archicad project", true},
        {u"ARCHICAD", true},         {u"Archi CAD", false},
        {u"ArchiCA", false},         {u"Floor Plan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.title));
        // The window has the host's process id, but NO_HOST tells the search that no host runs, so
        // only the title can match it.
        const Hwnd w = add(c.title, sized(800, 600), HOST_PID);
        EXPECT_EQ(_find_archicad_winapi(desk, console, NO_HOST).has_value(), c.matched);
        desk.remove_window(w);
    }
}

// For a minimised window the width and height do not follow from the edges: they are the
// placeholder 1920 x 1080, while the four edges stay those of the parked rectangle.
TEST_F(SecondPass, MinimisedWindowTakesPlaceholderSizeAndKeepsItsRectangle) {
    const Hwnd host = add(u"Floor Plan", PARKED, HOST_PID, true);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, host);
    EXPECT_TRUE(found->isMinimized);
    EXPECT_EQ(found->width, 1920);
    EXPECT_EQ(found->height, 1080);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Rect{found->left, found->top, found->right, found->bottom}), PARKED);
}

// Area alone ranks the candidates: 1200 x 800 = 960000 beats 400 x 900 = 360000 in either order.
// On equal areas, such as 1000 x 600 and 600 x 1000, the window added first wins.
TEST_F(SecondPass, LargestAreaWinsAndEarliestBreaksTies) {
    struct Side {
        Rect rect;
        bool minimized;
    };
    const Side minimised{PARKED, true};
    struct Case {
        const char* name;
        Side first, second;
        bool first_wins;
    };
    const Case cases[] = {
        {"main window before its palette",
         {sized(1200, 800), false},
         {sized(400, 900), false},
         true},
        {"palette before the main window",
         {sized(400, 900), false},
         {sized(1200, 800), false},
         false},
        {"equal areas", {sized(1000, 600), false}, {sized(600, 1000), false}, true},
        // A minimised window competes at the placeholder's area, 1920 x 1080.
        {"minimised against smaller", {sized(1919, 1080), false}, minimised, false},
        {"minimised against larger", minimised, {sized(1921, 1080), false}, false},
        {"minimised met first, equal area", minimised, {sized(1080, 1920), false}, true},
        {"visible met first, equal area", {sized(1920, 1080), false}, minimised, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Hwnd first = add(u"Plan", c.first.rect, HOST_PID, c.first.minimized);
        const Hwnd second = add(u"Navigator", c.second.rect, HOST_PID, c.second.minimized);
        const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->_hWnd, c.first_wins ? first : second);
        desk.remove_window(first);
        desk.remove_window(second);
    }
}

TEST_F(SecondPass, TitlesOfEveryProcessAreListedBeforeAnyMatch) {
    add(u"Mail", sized(800, 600), OTHER_PID);
    // The host's own window, too small at 200 x 200 to match but listed all the same. "Mail" is
    // added first and listed second, so the list does not keep the order of adding.
    add(u"Floor Plan", sized(200, 200), HOST_PID);
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), (Lines{NOT_DETECTED, "  \u2022 Floor Plan", "  \u2022 Mail"}));
}

TEST_F(SecondPass, HiddenWindowIsNeitherMatchedNorListed) {
    // The last argument makes the window invisible. Its owner and size would otherwise make it a
    // match.
    add(u"Hidden helper", sized(1920, 1080), HOST_PID, false, false);
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), Lines{NOT_DETECTED});
}

TEST_F(SecondPass, FailingCallsSkipTheWindowQuietly) {
    struct Case {
        const char* failing;
        bool minimized;
        bool found;
    };
    // A failing IsIconic counts as not minimised, so the 800 x 600 rectangle is measured and
    // accepted. The other failures lose the window, except that of GetWindowRect on a minimised
    // one.
    const Case cases[] = {
        {"IsWindowVisible", false, false},
        {"GetWindowTextLengthW", false, false},
        {"GetWindowThreadProcessId", false, false},
        {"GetWindowRect", false, false},
        {"GetWindowRect", true, true},  // a minimised window needs no rectangle
        {"IsIconic", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        const Hwnd w = add(u"Plan", sized(800, 600), HOST_PID, c.minimized);
        desk.fail_next(c.failing);
        const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
        EXPECT_EQ(found.has_value(), c.found);
        // Only the minimised case gets here, and its edges are then all zero.
        if (found && std::string{c.failing} == "GetWindowRect") {
            EXPECT_EQ((Rect{found->left, found->top, found->right, found->bottom}), Rect{});
        }
        desk.remove_window(w);
    }
}

TEST_F(SecondPass, TitleIsUsedAsReadWhenItShrinksBetweenTheTwoCalls) {
    add(u"Floor Plan", sized(800, 600), HOST_PID);
    desk.fail_next("GetWindowTextW");  // reads as if the title emptied meanwhile
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    // The minimum length is tested on the first call's answer, 10 units here, so a title that then
    // reads as empty does not drop the window.
    EXPECT_EQ(found->title, u"");
}

// The window would match if it were enumerated. The output is the bare message, with no titles
// under it.
TEST_F(SecondPass, FailedEnumerationReportsNoWindows) {
    add(u"Floor Plan", sized(800, 600), HOST_PID);
    desk.fail_next("EnumWindows");
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), Lines{NOT_DETECTED});
}

}  // namespace
}  // namespace orvex::testing
