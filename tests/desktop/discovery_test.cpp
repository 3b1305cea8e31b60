/*
 * Runs window discovery against a fake desktop and checks which window it picks and what it
 * prints. Tests cover the scan for host process ids, the second pass given such a set directly,
 * the full search that joins the scan with both passes, and the report printed when nothing is
 * found. They share one fixture: a test fills desk, may arm a failing call, runs the search, then
 * reads the result, call counts or console lines. A window's pid and a running process are set up
 * separately, so a window can carry the host's pid while no host runs.
 */
#include "orvex_render/desktop/discovery.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "orvex_render/base/utf16_text.h"
#include "orvex_render/desktop/discovery_diagnostics.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/recording_console.h"

namespace orvex {
namespace {

using testing::FakeWindowSystem;
using testing::RecordingConsole;
using Lines = std::vector<std::string>;

// The pid decides ownership only when it is in the set of host pids; windows carrying it are
// otherwise judged by title.
constexpr std::uint32_t HOST_PID = 10;
constexpr std::uint32_t OTHER_PID = 50;
// These sets stand in for the result of the process scan, so the second pass can be tested without
// any process on the desk.
const std::set<std::uint32_t> HOST_RUNS{HOST_PID};
const std::set<std::uint32_t> NO_HOST{};
// Where Windows parks a minimised window, at the size of its caption button.
constexpr Rect PARKED{-32000, -32000, -31840, -31972};

// The corner is offset from the origin so that edges and sizes differ: sized(1200, 800) has right
// 1300 and bottom 850, and a mix-up of right with width shows.
Rect sized(int w, int h) {
    return Rect{100, 50, 100 + w, 50 + h};
}

const char* const NOT_DETECTED = "Orvex [diag]: ArchiCAD not detected. Open windows:";
const std::string FILTERED = "Orvex [diag]: ArchiCAD-related windows found but filtered: ";

class DiscoveryTest : public ::testing::Test {
protected:
    FakeWindowSystem desk;
    RecordingConsole console;

    // Runs after each test, so a handle or GDI object left open on any path, including the armed
    // failures, fails that test and prints the ledger.
    void TearDown() override {
        EXPECT_EQ(desk.live_gdi_objects(), 0) << desk.ledger();
        EXPECT_EQ(desk.live_handles(), 0) << desk.ledger();
    }

    // The defaults describe a visible, normal window of a process that is not the host. The
    // designated initialisers must stay in the order in which the window type declares its fields.
    Hwnd add(std::u16string title, Rect rect, std::uint32_t pid = OTHER_PID, bool minimized = false,
             bool visible = true) {
        return desk.add_window({.title = std::move(title),
                                .rect = rect,
                                .visible = visible,
                                .minimized = minimized,
                                .pid = pid});
    }
    // Needed only where find_archicad_window does its own scan. Adding a window with HOST_PID does
    // not start a process, so without this call the host counts as not running.
    void host_process_runs() { desk.add_process(HOST_PID, u"ArchiCAD.exe"); }
};

// --- process scan

class ProcessScan : public DiscoveryTest {};

TEST_F(ProcessScan, MatchesExecutableNamesInAnyLetterCase) {
    desk.add_process(4, u"System");
    desk.add_process(10, u"ArchiCAD.exe");
    desk.add_process(11, u"GRAPHISOFT BIMx.exe");
    desk.add_process(12, u"archicad27-helper.EXE");
    // The space breaks the name, and the next entry holds just part of the other one. Both must
    // stay out of the result, which shows that a whole name has to appear.
    desk.add_process(13, u"Archi CAD.exe");
    desk.add_process(14, u"graphi.exe");
    desk.add_process(15, u"notepad.exe");
    EXPECT_EQ(_get_archicad_pids(desk), (std::set<std::uint32_t>{10, 11, 12}));
    // The one handle is the snapshot's; walking the entries opens nothing more to close.
    EXPECT_EQ(desk.count("CloseHandle"), 1);
}

TEST_F(ProcessScan, FailureAtEachStepClosesWhatItOpened) {
    desk.add_process(10, u"ArchiCAD.exe");
    desk.add_process(11, u"Graphisoft License Manager.exe");
    struct Case {
        const char* failing;
        std::set<std::uint32_t> expected;
        int closes;
    };
    // A snapshot that was never opened must not be closed, hence 0. Once it is open, each later
    // failure still closes it exactly once.
    const Case cases[] = {
        {"CreateToolhelp32Snapshot", {}, 0},
        {"Process32FirstW", {}, 1},
        // The walk ends where the snapshot stops giving entries.
        {"Process32NextW", {10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Counts from the previous round would otherwise add up, and the third case would see two
        // closes instead of one.
        desk.clear_calls();
        desk.fail_next(c.failing);
        EXPECT_EQ(_get_archicad_pids(desk), c.expected);
        EXPECT_EQ(desk.count("CloseHandle"), c.closes);
        EXPECT_EQ(desk.live_handles(), 0);
    }
}

// The snapshot is opened and closed even when it has no entries.
TEST_F(ProcessScan, NoProcessesGivesEmptySet) {
    EXPECT_TRUE(_get_archicad_pids(desk).empty());
    EXPECT_EQ(desk.count("CloseHandle"), 1);
}

// --- second pass

class SecondPass : public DiscoveryTest {};

TEST_F(SecondPass, TitleOfTwoUnitsIsSkippedAndOfThreeIsRead) {
    // Large enough and owned by the host, so its two-unit title is the only reason to pass it
    // over. It is missing from the report as well.
    add(u"AC", sized(1200, 800), HOST_PID);
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), Lines{NOT_DETECTED});

    // The AC window is still open and has the larger area, 960000 against 160000, yet must not
    // win.
    add(u"ACx", sized(400, 400), HOST_PID);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, u"ACx");
    // Still the one header from the failed search above: a successful search prints nothing.
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST_F(SecondPass, BothSidesMustExceed300UnlessMinimised) {
    struct Case {
        int w, h;
        bool minimized;
        bool accepted;
    };
    // The limit is strict, so 300 fails and 301 passes, and one long side does not make up for a
    // short one. A minimised window skips the size test altogether, even at 0 x 0.
    const Case cases[] = {
        {301, 301, false, true},  {300, 1000, false, false}, {1000, 300, false, false},
        {301, 300, false, false}, {300, 300, true, true},    {0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " minimized=" << c.minimized);
        const Hwnd w = add(u"Plan", sized(c.w, c.h), HOST_PID, c.minimized);
        EXPECT_EQ(_find_archicad_winapi(desk, console, HOST_RUNS).has_value(), c.accepted);
        // Removed each round, as an accepted window left behind would be found by the next case
        // too.
        desk.remove_window(w);
    }
}

TEST_F(SecondPass, WhileHostRunsMatchesItsWindowsWhateverTheirTitle) {
    // Carries the name and has the larger area, 1996800 against 960000, so it would win if title
    // or size counted before ownership.
    add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    const Hwnd host = add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, host);
    EXPECT_EQ(found->title, u"Untitled - Floor Plan");
    EXPECT_EQ(found->left, 100);
    // Top 50 plus height 800.
    EXPECT_EQ(found->bottom, 850);
    EXPECT_EQ(found->width, 1200);
    EXPECT_EQ(found->height, 800);
    EXPECT_FALSE(found->isMinimized);
}

// An empty pid set switches the match from owner to title. The windows carry HOST_PID to show that
// the pid has no say then.
TEST_F(SecondPass, WithoutHostMatchesTheNameInAnyLetterCase) {
    struct Case {
        std::u16string title;
        bool matched;
    };
    const Case cases[] = {
        {u"ArchiCAD 27 - 3D", true}, {u"my archicad project", true},
        {u"ARCHICAD", true},         {u"Archi CAD", false},
        {u"ArchiCA", false},         {u"Floor Plan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.title));
        const Hwnd w = add(c.title, sized(800, 600), HOST_PID);
        EXPECT_EQ(_find_archicad_winapi(desk, console, NO_HOST).has_value(), c.matched);
        desk.remove_window(w);
    }
}

// The parked rectangle is only 160 x 28, so a size taken from it would be useless. Width and
// height are replaced while the edges stay as read; for such a record, width is not right minus
// left.
TEST_F(SecondPass, MinimisedWindowTakesPlaceholderSizeAndKeepsItsRectangle) {
    const Hwnd host = add(u"Floor Plan", PARKED, HOST_PID, true);
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, host);
    EXPECT_TRUE(found->isMinimized);
    EXPECT_EQ(found->width, 1920);
    EXPECT_EQ(found->height, 1080);
    EXPECT_EQ((Rect{found->left, found->top, found->right, found->bottom}), PARKED);
}

// Both windows belong to the host, so area alone decides and titles play no part. An equal area
// does not displace the window met earlier.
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
    // The palette cases compare 960000 with 360000 in both orders. The placeholder's area is
    // 2073600, so 1919 x 1080 loses to it by 1080 and 1921 x 1080 beats it by the same amount.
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
        // The order of adding is the order of enumeration, which the tie cases depend on.
        const Hwnd first = add(u"Plan", c.first.rect, HOST_PID, c.first.minimized);
        const Hwnd second = add(u"Navigator", c.second.rect, HOST_PID, c.second.minimized);
        const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->_hWnd, c.first_wins ? first : second);
        desk.remove_window(first);
        desk.remove_window(second);
    }
}

// Titles are collected before the owner and size tests, so the report also names windows that
// could never match. The list is sorted, which puts Floor Plan before Mail.
TEST_F(SecondPass, TitlesOfEveryProcessAreListedBeforeAnyMatch) {
    add(u"Mail", sized(800, 600), OTHER_PID);
    add(u"Floor Plan", sized(200, 200), HOST_PID);
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(console.lines(), (Lines{NOT_DETECTED, "  \u2022 Floor Plan", "  \u2022 Mail"}));
}

TEST_F(SecondPass, HiddenWindowIsNeitherMatchedNorListed) {
    // Owner and size would both qualify, which leaves visibility as the only reason to reject it.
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
    // A failed visibility, title length, owner or rectangle query drops the window. A failed
    // IsIconic reads as not minimised, and 800 x 600 then passes on its size.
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
        // Only the minimised case gets here with a result. Its edges are all zero because no
        // rectangle was read. The std::string makes this a comparison of text, not of pointers.
        if (found && std::string{c.failing} == "GetWindowRect") {
            EXPECT_EQ((Rect{found->left, found->top, found->right, found->bottom}), Rect{});
        }
        desk.remove_window(w);
    }
}

// The length call still reports enough units to pass the title test, and the text read afterwards
// is not tested again, so an empty title can be returned.
TEST_F(SecondPass, TitleIsUsedAsReadWhenItShrinksBetweenTheTwoCalls) {
    add(u"Floor Plan", sized(800, 600), HOST_PID);
    desk.fail_next("GetWindowTextW");  // reads as if the title emptied meanwhile
    const auto found = _find_archicad_winapi(desk, console, HOST_RUNS);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, u"");
}

// The failure is not passed on to the caller: the search ends as on an empty desktop, with no
// result and the bare header.
TEST_F(SecondPass, FailedEnumerationReportsNoWindows) {
    add(u"Floor Plan", sized(800, 600), HOST_PID);
    desk.fail_next("EnumWindows");
    EXPECT_FALSE(_find_archicad_winapi(desk, console, HOST_RUNS));
    EXPECT_EQ(console.lines(), Lines{NOT_DETECTED});
}

// --- both passes

class FindArchicadWindow : public DiscoveryTest {};

TEST_F(FindArchicadWindow, FirstPassTakesAnyProcessByTitleAndEndsThere) {
    const Hwnd viewer = add(u"Forum thread about archicad", sized(800, 600), OTHER_PID);
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, viewer);
    // A single enumeration shows that the second pass did not run.
    EXPECT_EQ(desk.count("EnumWindows"), 1);
    EXPECT_TRUE(console.lines().empty());
}

// The first pass applies the size limit to minimised windows too. At 301 x 301 it accepts the
// window and keeps the listed width; with a side of 300 it rejects it, and the second pass returns
// it at the placeholder size.
TEST_F(FindArchicadWindow, FirstPassReturnsListedWindowAsItWasListed) {
    struct Case {
        int w, h;
        int expected_width;  // the listed size, or the second pass's placeholder
    };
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
    const Hwnd first_large = add(u"ArchiCAD - large", sized(1200, 800));
    // Also 960000, the same area as the window before it, so it must lose for coming later.
    add(u"ArchiCAD - large too", sized(800, 1200));
    // The largest of all, but its title lacks the name and no host process is running.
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
    // One enumeration for each pass.
    EXPECT_EQ(desk.count("EnumWindows"), 2);
}

TEST_F(FindArchicadWindow, FallsBackToSecondPassWhenListingFails) {
    const Hwnd w = add(u"ArchiCAD 27", sized(1200, 800));
    // Only the next enumeration fails. The second pass lists the windows afresh and finds the one
    // the first could not see.
    desk.fail_next("EnumWindows");
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, w);
    EXPECT_EQ(desk.count("EnumWindows"), 2);
}

TEST_F(FindArchicadWindow, WindowOfAnotherProcessNamingArchicadLosesWhileHostRuns) {
    host_process_runs();
    add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    struct Case {
        std::u16string host_title;
        int enumerations;
    };
    // With the name in its title the host's window is taken by the first pass. Without it the
    // first pass finds nothing, since the browser's pid is not the host's, and the second pass
    // matches by owner.
    const Case cases[] = {{u"ArchiCAD 27 - Floor Plan", 1}, {u"Untitled - Floor Plan", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.host_title));
        // The browser and the process stay for both rounds; just the call log and the host's
        // window are renewed, so the enumeration count starts at zero.
        desk.clear_calls();
        const Hwnd host = add(c.host_title, sized(1600, 900), HOST_PID);
        const auto found = find_archicad_window(desk, console);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->_hWnd, host);
        EXPECT_EQ(desk.count("EnumWindows"), c.enumerations);
        desk.remove_window(host);
    }
}

// No process was added for HOST_PID, so owning the window gives no advantage and 1996800 beats
// 1440000.
TEST_F(FindArchicadWindow, WithoutHostProcessTheLargestNamedWindowIsTaken) {
    const Hwnd browser = add(u"ArchiCAD Forum - Browser", sized(1920, 1040), OTHER_PID);
    add(u"ArchiCAD 27 - Floor Plan", sized(1600, 900), HOST_PID);
    const auto found = find_archicad_window(desk, console);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->_hWnd, browser);
}

// The title forces both passes to run, so a count of one shows that they share the result of a
// single scan.
TEST_F(FindArchicadWindow, ProcessesAreScannedOncePerDiscovery) {
    host_process_runs();
    add(u"Untitled - Floor Plan", sized(1200, 800), HOST_PID);
    ASSERT_TRUE(find_archicad_window(desk, console));
    EXPECT_EQ(desk.count("CreateToolhelp32Snapshot"), 1);
}

// A failed scan gives an empty pid set, the same as no host running. The host's own window is then
// lost for lack of the name, and the parked one, too small for the first pass, is found by the
// second.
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

// Both passes come up empty here, yet the header and the list appear a single time.
TEST_F(FindArchicadWindow, NothingFoundPrintsTheDiagnosticsOnce) {
    add(u"Mail", sized(800, 600));
    EXPECT_FALSE(find_archicad_window(desk, console));
    EXPECT_EQ(console.lines(), (Lines{NOT_DETECTED, "  \u2022 Mail"}));
}

// --- diagnostics

class Diagnostics : public DiscoveryTest {};

TEST_F(Diagnostics, RelatedTitlesAreListedInOrderWithDuplicates) {
    // Small enough to be rejected by both passes, which is what makes the search end in the
    // report.
    add(u"ArchiCAD 27", sized(200, 200), HOST_PID);  // named, but too small
    add(u"Notes", sized(800, 600));
    add(u"Archive Manager", sized(800, 600));
    add(u"graphisoft ID", sized(800, 600));
    add(u"ArchiCAD 27", sized(200, 200), HOST_PID);
    EXPECT_FALSE(find_archicad_window(desk, console));
    EXPECT_EQ(
        console.lines(),
        Lines{FILTERED + "['ArchiCAD 27', 'Archive Manager', 'graphisoft ID', 'ArchiCAD 27']"});
}

// The plain title Notes is passed along each time to show that only the related title is quoted
// and listed.
TEST_F(Diagnostics, QuotesEachTitleSoItsOwnQuotesStayReadable) {
    struct Case {
        std::u16string title;
        std::string listed;
    };
    const Case cases[] = {
        {u"Archive", "'Archive'"},
        {u"Bob's Archive", "\"Bob's Archive\""},
        {u"the \"Archive\"", "'the \"Archive\"'"},
        {u"Bob's \"Archive\"", "'Bob\\'s \"Archive\"'"},
        {u"Archiv \u2014 Pl\u00e4ne", "'Archiv \xE2\x80\x94 Pl\xC3\xA4ne'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        RecordingConsole out;
        _print_discovery_diagnostics(out, {u"Notes", c.title});
        EXPECT_EQ(out.lines(), Lines{FILTERED + "[" + c.listed + "]"});
    }
}

TEST_F(Diagnostics, OpenWindowsAreTheFirst30DistinctTitlesInOrder) {
    // Creation order is the reverse of the expected order, and 35 distinct titles exceed the limit
    // by five.
    for (int i = 34; i >= 0; --i) {
        const std::u16string title =
            u"Window " + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
        add(title, sized(100, 100));
        if (i == 3) add(title, sized(100, 100));
    }
    EXPECT_FALSE(find_archicad_window(desk, console));
    Lines expected{NOT_DETECTED};
    for (int i = 0; i < 30; ++i)
        expected.push_back("  \u2022 Window " + std::to_string(i / 10) + std::to_string(i % 10));
    EXPECT_EQ(console.lines(), expected);
}

TEST_F(Diagnostics, OpenWindowsAreSortedByCodePoint) {
    RecordingConsole out;
    // U+1F3E0 is written D83C DFE0, below U+FF01 in code units but above it as a code point.
    _print_discovery_diagnostics(out, {u"\U0001F3E0 Home", u"\uFF01 Notice", u"\u00e9t\u00e9",
                                       u"Zed", std::u16string{u'a', char16_t(0xD800), u'b'}});
    // Plain comparison of 16-bit units would put the last two lines the other way round.
    EXPECT_EQ(out.lines(),
              (Lines{NOT_DETECTED, "  \u2022 Zed", "  \u2022 a?b", "  \u2022 \u00e9t\u00e9",
                     "  \u2022 \uFF01 Notice", "  \u2022 \U0001F3E0 Home"}));
}

TEST_F(Diagnostics, NoTitleAtAllGivesTheHeaderAlone) {
    RecordingConsole out;
    _print_discovery_diagnostics(out, {});
    EXPECT_EQ(out.lines(), Lines{NOT_DETECTED});
}

}  // namespace
}  // namespace orvex
