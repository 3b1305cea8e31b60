/*
 * Checks how _find_doc_pane picks one descendant of a host window and how _has_large_child tells
 * whether a window is a leaf. The tests put windows on a fake desktop, run the search and compare
 * the pane and the diagnostic entries it appends. As the expectations show, the search lists
 * descendants within a size band, scores them as leaf and central, then takes the largest from the
 * first pool that is not empty: central canvas-class windows, central leaves, leaves, then the
 * remaining candidates.
 */
#include "orvex_render/capture/pane_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capture/capture_desk.h"

namespace orvex {
namespace {

using PaneLocator = testing::CaptureDeskTest;

constexpr Rect HOST{0, 0, 1000, 800};  // area 800000, centre x 500, central within 220

// A strip that covers at least 45 % of any candidate up to 666666 px but is too
// low to be a candidate itself: it makes its parent no leaf.
constexpr Rect WIDE_STRIP{0, 0, 3000, 100};

// Width and height must both exceed 200, and the area must lie strictly between 0.15 and 0.985 of
// the host's. With the small host, 200 x 300 is 60000, well above 37500, so only the width can
// rule it out.
TEST_F(PaneLocator, SizeBandIsStrictOnEverySide) {
    struct Case {
        const char* name;
        Rect host;
        Rect child;
        bool candidate;
    };
    constexpr Rect SMALL_HOST{0, 0, 500, 500};               // 0.15 x area = 37500
    // An area of 4e18 fits a signed 64-bit integer, but three times as much would not, so scaling
    // it up before comparing would overflow. The child is 4e9 wide, beyond a signed 32-bit
    // integer; 4e9 x 150000000 is 6e17, exactly 0.15 of the host, and one more row must tip it
    // over.
    constexpr Rect HUGE_HOST{0, 0, 2000000000, 2000000000};  // area 4e18
    const Case cases[] = {
        {"200 wide", SMALL_HOST, {0, 0, 200, 300}, false},
        {"200 high", SMALL_HOST, {0, 0, 300, 200}, false},
        {"201 x 201", SMALL_HOST, {0, 0, 201, 201}, true},
        {"exactly 0.15 of the host", HOST, {0, 0, 300, 400}, false},
        {"just above 0.15", HOST, {0, 0, 301, 400}, true},
        {"exactly 0.985 of the host", HOST, {0, 0, 985, 800}, false},
        {"just below 0.985", HOST, {0, 0, 984, 800}, true},
        {"the whole host", HOST, HOST, false},
        {"exactly 0.15 of a huge host", HUGE_HOST, {-2000000000, 0, 2000000000, 150000000}, false},
        {"0.15 of a huge host and one row",
         HUGE_HOST,
         {-2000000000, 0, 2000000000, 150000001},
         true},
        {"exactly 0.985 of a huge host", HUGE_HOST, {-2000000000, 0, 2000000000, 985000000}, false},
        {"0.985 of a huge host less one row",
         HUGE_HOST,
         {-2000000000, 0, 2000000000, 984999999},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostWindow host = add_host(c.host);
        const Hwnd child = add_child(host._hWnd, c.child);
        const auto pane = _find_doc_pane(desk, host);
        ASSERT_EQ(pane.has_value(), c.candidate);
        if (pane) {
            EXPECT_EQ(pane->window, child);
            EXPECT_EQ(pane->rect, c.child);
        }
        desk.remove_window(host._hWnd);
    }
}

TEST_F(PaneLocator, HostWithoutPositiveAreaHasNoCandidate) {
    // The last host has an area of -800000. The 300 x 300 child passes the 200 px limits, which
    // leaves the host's area as the reason for finding nothing.
    for (const Rect r : {Rect{0, 0, 0, 800}, Rect{0, 0, 1000, 0}, Rect{0, 0, -1000, 800}}) {
        SCOPED_TRACE(std::to_string(r.width()) + "x" + std::to_string(r.height()));
        const HostWindow host = add_host(r);
        add_child(host._hWnd, {0, 0, 300, 300});
        std::vector<PaneDiagEntry> diag;
        EXPECT_FALSE(_find_doc_pane(desk, host, &diag).has_value());
        EXPECT_TRUE(diag.empty());
    }
}

TEST_F(PaneLocator, HiddenWindowsAndThoseUnderHiddenAncestorsDoNotCount) {
    const HostWindow host = add_host(HOST);
    const Hwnd hidden_frame = add_child(host._hWnd, {100, 100, 800, 700});
    desk.set_visible(hidden_frame, false);
    // Only the parent of this window is hidden. It has the canvas class and lies near the centre,
    // so a search that looked at the window's own state alone would return it.
    add_child(hidden_frame, {150, 150, 750, 650}, u"DGUserItemClass");
    const Hwnd hidden = add_child(host._hWnd, {100, 100, 800, 700});
    desk.set_visible(hidden, false);
    EXPECT_FALSE(_find_doc_pane(desk, host).has_value());

    // Nor do they make a visible candidate around them a non-leaf.
    const Hwnd frame = add_child(host._hWnd, {200, 150, 800, 650});
    const Hwnd inner = add_child(frame, {200, 150, 800, 650});
    desk.set_visible(inner, false);
    // As large as frame itself, so frame would be no leaf if the hidden window between them were
    // overlooked.
    add_child(inner, {200, 150, 800, 650});
    std::vector<PaneDiagEntry> diag;
    const auto pane = _find_doc_pane(desk, host, &diag);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->window, frame);
    ASSERT_EQ(diag.size(), 2u);
    EXPECT_TRUE(diag[0].leaf);
    // Here the search starts at a window that is itself hidden, so its child does not count,
    // although it covers 100 % of the area given.
    EXPECT_FALSE(_has_large_child(desk, inner, 300000));
}

TEST_F(PaneLocator, LargeDescendantFromFortyFivePercentOfTheOwnArea) {
    struct Case {
        const char* name;
        Rect child;
        std::int64_t own_area;
        bool large;
    };
    // The limit is inclusive: 450 x 300 is 135000, which is 45 % of 300000, while 45 % of 300001
    // is 135000.45. The vast pair sets 9e14 against 2e15, where one more pixel of own area must
    // still make the difference.
    const Case cases[] = {
        {"exactly 45 %", {0, 0, 450, 300}, 300000, true},
        {"just under 45 %", {0, 0, 450, 300}, 300001, false},
        {"exactly 45 % of a vast area", {0, 0, 30000000, 30000000}, 2000000000000000, true},
        {"just under 45 % of a vast area", {0, 0, 30000000, 30000000}, 2000000000000001, false},
        {"anything against no own area", {0, 0, 450, 300}, 0, false},
        {"anything against a negative own area", {0, 0, 450, 300}, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent's real size plays no part: the share is taken of the own area that the caller
        // passes in.
        const Hwnd parent = add_window({0, 0, 2000, 2000});
        add_child(parent, c.child);
        EXPECT_EQ(_has_large_child(desk, parent, c.own_area), c.large);
        desk.remove_window(parent);
    }
}

TEST_F(PaneLocator, LargeDescendantSearchSkipsWhatItCannotSeeOrReadAndStopsAtTheFirstHit) {
    const Hwnd parent = add_window({0, 0, 2000, 2000});
    const Hwnd hidden = add_child(parent, {0, 0, 1000, 1000});
    desk.set_visible(hidden, false);
    add_child(hidden, {0, 0, 1000, 1000});
    const Hwnd unreadable = add_child(parent, {0, 0, 1000, 1000});
    add_child(parent, {0, 0, 1000, 1000});
    add_child(parent, {0, 0, 1000, 1000});

    // A negative own area is answered without enumerating; the record is cleared so that the count
    // covers this call alone.
    desk.clear_calls();
    EXPECT_FALSE(_has_large_child(desk, parent, -1));
    EXPECT_EQ(desk.count("EnumChildWindows"), 0);

    desk.fail_next("GetWindowRect");  // the first visible one reads as all zero
    EXPECT_TRUE(_has_large_child(desk, parent, 1000000));
    const auto calls = desk.calls();
    std::vector<std::int64_t> rects_read;
    for (const auto& call : calls)
        if (call.name == "GetWindowRect") rects_read.push_back(call.args.at(0));
    // The hidden child and the window in it are passed over unread, the unreadable one gives no
    // area, and the next, with 1000000 px, settles the answer. The last sibling is not read, nor
    // is the parent's own rectangle.
    EXPECT_EQ(rects_read.size(), 2u);
    EXPECT_EQ(rects_read.at(0), static_cast<std::int64_t>(unreadable));
}

TEST_F(PaneLocator, CentralWithinTwentyTwoPercentOfTheHostWidthInclusive) {
    struct Case {
        const char* name;
        Rect host;
        Rect child;
        bool central;
    };
    // The centre is -31500, and a child from -32020 to -31420 has its centre at -31720, 220 away.
    // The distance has to be taken from the host's place on the desktop, not from zero.
    constexpr Rect OFF_SCREEN_HOST{-32000, -32000, -31000, -31200};
    // A child from 420 to 1020 has its centre at 720, just within 220 of 500. One pixel more on
    // the right gives 720.5, which must not be rounded down to 720, or it would count as central.
    const Case cases[] = {
        {"centre 220 right of the host centre", HOST, {420, 100, 1020, 600}, true},
        {"centre 220.5 right", HOST, {420, 100, 1021, 600}, false},
        {"centre 220 left", HOST, {-20, 100, 580, 600}, true},
        {"centre 220.5 left", HOST, {-21, 100, 580, 600}, false},
        {"only the horizontal position counts", HOST, {200, -5000, 800, -4500}, true},
        {"host far off-screen, centre 220 left", OFF_SCREEN_HOST, {-32020, 0, -31420, 500}, true},
        {"host far off-screen, centre 221 left", OFF_SCREEN_HOST, {-32021, 0, -31421, 500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostWindow host = add_host(c.host);
        add_child(host._hWnd, c.child);
        std::vector<PaneDiagEntry> diag;
        // Being off centre does not rule a window out: the lone child is still found, and only its
        // flag differs.
        ASSERT_TRUE(_find_doc_pane(desk, host, &diag).has_value());
        ASSERT_EQ(diag.size(), 2u);
        EXPECT_EQ(diag[0].central, c.central);
        desk.remove_window(host._hWnd);
    }
}

TEST_F(PaneLocator, PrefersCanvasOverTheFrameAroundIt) {
    const HostWindow host = add_host(HOST);
    const Hwnd frame = add_child(host._hWnd, {150, 50, 850, 750}, u"DGFrame");
    // The canvas covers 442000 of the frame's 490000 px, about 90 %, so the frame is no leaf. By
    // area alone the frame would win.
    const Hwnd canvas = add_child(frame, {160, 90, 840, 740}, u"DGUserItemClass");
    std::vector<PaneDiagEntry> diag;
    const auto pane = _find_doc_pane(desk, host, &diag);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->window, canvas);
    EXPECT_EQ(pane->rect, (Rect{160, 90, 840, 740}));
    ASSERT_EQ(diag.size(), 3u);
    EXPECT_EQ(diag[0].hwnd, frame);
    EXPECT_FALSE(diag[0].leaf);
    EXPECT_TRUE(diag[1].leaf);
}

TEST_F(PaneLocator, CentralCanvasClassWinsOverALargerCentralLeaf) {
    const HostWindow host = add_host(HOST);
    const Hwnd leaf = add_child(host._hWnd, {150, 100, 850, 660}, u"Other");  // 392000
    const Hwnd canvas = add_child(host._hWnd, {200, 150, 800, 650}, u"DGUserItemClass");
    // The strip has 300000 px, as many as the canvas, so the canvas is no leaf. It wins by class
    // and position against a leaf with 92000 px more.
    add_child(canvas, WIDE_STRIP);
    EXPECT_EQ(_find_doc_pane(desk, host)->window, canvas);

    // A class name that cannot be read is "" and takes the canvas out of the first pool.
    desk.fail_next("GetClassNameW", 2);
    std::vector<PaneDiagEntry> diag;
    EXPECT_EQ(_find_doc_pane(desk, host, &diag)->window, leaf);
    ASSERT_EQ(diag.size(), 3u);
    EXPECT_EQ(diag[1].cls, u"");
}

TEST_F(PaneLocator, CanvasClassOffCentreCompetesOnlyByLeafAndArea) {
    const HostWindow host = add_host(HOST);
    add_child(host._hWnd, {0, 0, 450, 400}, u"DGUserItemClass");  // 180000, centre 225
    const Hwnd central = add_child(host._hWnd, {350, 100, 650, 600}, u"Other");  // 150000
    // Central leaves come before other leaves: 150000 px at the centre beat 180000 px whose centre
    // is 275 off, past the limit of 220. The class does not help there.
    EXPECT_EQ(_find_doc_pane(desk, host)->window, central);

    desk.set_visible(central, false);
    const Hwnd bigger_leaf = add_child(host._hWnd, {0, 300, 460, 700}, u"Other");  // 184000
    // With no central candidate left, area decides between the two leaves, 184000 against 180000,
    // whatever their class.
    EXPECT_EQ(_find_doc_pane(desk, host)->window, bigger_leaf);
}

TEST_F(PaneLocator, WithoutCentralLeavesTheLargestLeafWins) {
    const HostWindow host = add_host(HOST);
    const Hwnd big_frame = add_child(host._hWnd, {0, 0, 500, 700}, u"DGUserItemClass");
    // Makes the frame a non-leaf. It has 350000 px and the canvas class but lies 250 off centre,
    // so both smaller leaves rank before it.
    add_child(big_frame, WIDE_STRIP);
    add_child(host._hWnd, {0, 0, 400, 400});
    const Hwnd larger = add_child(host._hWnd, {0, 0, 410, 400});
    EXPECT_EQ(_find_doc_pane(desk, host)->window, larger);
}

TEST_F(PaneLocator, WithoutLeavesTheLargestCandidateWinsCentralOrNot) {
    const HostWindow host = add_host(HOST);
    const Hwnd central = add_child(host._hWnd, {200, 150, 800, 650});  // 300000
    add_child(central, WIDE_STRIP);
    const Hwnd off_centre = add_child(host._hWnd, {0, 0, 550, 640});  // 352000, centre 275
    add_child(off_centre, WIDE_STRIP);
    std::vector<PaneDiagEntry> diag;
    // The strips leave no leaf, so the last pool holds both candidates and being central no longer
    // counts: 352000 beats 300000.
    EXPECT_EQ(_find_doc_pane(desk, host, &diag)->window, off_centre);
    ASSERT_EQ(diag.size(), 3u);
    EXPECT_FALSE(diag[0].leaf);
    EXPECT_FALSE(diag[1].leaf);
    EXPECT_FALSE(diag[1].central);
}

TEST_F(PaneLocator, EqualAreasGoToTheFirstEnumerated) {
    const HostWindow host = add_host(HOST);
    const Hwnd first = add_child(host._hWnd, {200, 150, 800, 650}, u"DGUserItemClass");
    // 500 x 600 and 600 x 500 both make 300000 px, and both centres are 500, so only the order is
    // left to decide. A later window has to be strictly larger to replace an earlier one.
    add_child(host._hWnd, {250, 100, 750, 700}, u"DGUserItemClass");
    EXPECT_EQ(_find_doc_pane(desk, host)->window, first);
}

TEST_F(PaneLocator, DiagnosticsListEveryCandidateThenTheChosen) {
    const HostWindow host = add_host(HOST);
    add_child(host._hWnd, {0, 0, 1000, 100});                              // too low: no entry
    const Hwnd half = add_child(host._hWnd, {100, 0, 900, 500});           // 50.0 %
    // 749 x 400 is 299600 px, or 374.5 tenths of a percent, and goes down to 374, while 751 x 400
    // gives 375.5 and goes up to 376. Exact halves go to the even neighbour.
    const Hwnd tie_down = add_child(host._hWnd, {0, 0, 749, 400}, u"A");   // 37.45 % -> 37.4
    const Hwnd tie_up = add_child(host._hWnd, {249, 0, 1000, 400}, u"B");  // 37.55 % -> 37.6
    const Hwnd up = add_child(host._hWnd, {-600, 0, 400, 267});            // 33.375 % -> 33.4
    const Hwnd down = add_child(host._hWnd, {600, 0, 1600, 261});          // 32.625 % -> 32.6
    std::vector<PaneDiagEntry> diag(1);  // what the caller had stays in front
    const auto pane = _find_doc_pane(desk, host, &diag);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->window, half);

    struct Expected {
        Hwnd hwnd;
        std::u16string cls;
        std::int32_t w, h;
        std::int64_t pct_tenths;
        bool central;
    };
    const Expected expected[] = {
        {half, u"Pane", 800, 500, 500, true},   {tie_down, u"A", 749, 400, 374, true},
        {tie_up, u"B", 751, 400, 376, true},    {up, u"Pane", 1000, 267, 334, false},
        {down, u"Pane", 1000, 261, 326, false},
    };
    // The caller's entry, five candidates and the chosen pane, which is thus listed twice: in its
    // place among the candidates and again at the end.
    ASSERT_EQ(diag.size(), 1u + std::size(expected) + 1u);
    EXPECT_FALSE(diag[0].chosen);
    EXPECT_EQ(diag[0].hwnd, Hwnd{});
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const PaneDiagEntry& e = diag[i + 1];
        EXPECT_FALSE(e.chosen);
        EXPECT_EQ(e.hwnd, expected[i].hwnd);
        EXPECT_EQ(e.cls, expected[i].cls);
        EXPECT_EQ(e.w, expected[i].w);
        EXPECT_EQ(e.h, expected[i].h);
        EXPECT_EQ(e.pct_tenths, expected[i].pct_tenths);
        EXPECT_TRUE(e.leaf);
        EXPECT_EQ(e.central, expected[i].central);
    }
    const PaneDiagEntry& chosen = diag.back();
    EXPECT_TRUE(chosen.chosen);
    EXPECT_EQ(chosen.hwnd, half);
    EXPECT_EQ(chosen.cls, u"Pane");
    EXPECT_EQ(chosen.w, 800);
    EXPECT_EQ(chosen.h, 500);
    // The closing entry carries no share, so code that reads the list must check pct_tenths before
    // using it.
    EXPECT_FALSE(chosen.pct_tenths.has_value());
    EXPECT_TRUE(chosen.leaf);
    EXPECT_TRUE(chosen.central);
}

TEST_F(PaneLocator, UnreadableRectangleMakesNoCandidate) {
    const HostWindow host = add_host(HOST);
    add_child(host._hWnd, {200, 150, 800, 650});
    // A failed read gives 0 x 0, which is outside the size band, so the only child drops out and
    // the caller's two entries get no company.
    desk.fail_next("GetWindowRect");
    std::vector<PaneDiagEntry> diag(2);
    EXPECT_FALSE(_find_doc_pane(desk, host, &diag).has_value());
    EXPECT_EQ(diag.size(), 2u);
}

TEST_F(PaneLocator, FailureEndsTheSearchWithNothingAndNoChosenEntry) {
    struct Case {
        const char* name;
        const char* call;
        int nth;
        std::size_t entries_kept;
    };
    // The search enumerates once to list the descendants and then once per candidate to look for a
    // large child. So the third EnumChildWindows belongs to the second candidate, with one entry
    // written, and the fourth to the third, with two written. The second GetWindowRect falls in
    // the listing, before there are entries.
    const Case cases[] = {
        {"while listing the descendants", "GetWindowRect", 2, 0},
        {"while scoring the second candidate", "EnumChildWindows", 3, 1},
        {"while scoring the last candidate", "EnumChildWindows", 4, 2},
    };
    const HostWindow host = add_host(HOST);
    add_child(host._hWnd, {200, 150, 800, 650});
    add_child(host._hWnd, {0, 0, 500, 500});
    add_child(host._hWnd, {500, 0, 1000, 500});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.throw_at(c.call, c.nth);
        std::vector<PaneDiagEntry> diag;
        EXPECT_FALSE(_find_doc_pane(desk, host, &diag).has_value());
        EXPECT_EQ(diag.size(), c.entries_kept);
        for (const PaneDiagEntry& e : diag) EXPECT_FALSE(e.chosen);
        desk.clear_failures();
    }
    // The same windows with no failure armed give three candidates and the chosen one, so the
    // failed searches left nothing behind.
    std::vector<PaneDiagEntry> diag;
    EXPECT_TRUE(_find_doc_pane(desk, host, &diag).has_value());
    EXPECT_EQ(diag.size(), 4u);
}

TEST_F(PaneLocator, ResultRectangleIsThePaneRectangleOrNothing) {
    const HostWindow host = add_host(HOST);
    // A host without descendants gives nothing; its own rectangle is not used as a substitute.
    EXPECT_FALSE(_find_doc_pane(desk, host).has_value());
    add_child(host._hWnd, {160, 90, 840, 740}, u"DGUserItemClass");
    const auto pane = _find_doc_pane(desk, host);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->rect, (Rect{160, 90, 840, 740}));
}

}  // namespace
}  // namespace orvex
