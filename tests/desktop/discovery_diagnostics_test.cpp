/*
 * Checks what discovery prints when it has no window to return. Some tests put windows on the fake
 * desk and go through find_archicad_window, others hand a title list straight to
 * _print_discovery_diagnostics. The report takes one of two forms: a single line of titles related
 * to the host, or a header followed by the open titles. One related title is enough to choose the
 * first form, and unrelated ones such as Notes are then left out.
 */
#include "orvex_render/desktop/discovery_diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "orvex_render/desktop/discovery.h"
#include "tests/desktop/discovery_desk.h"

namespace orvex::testing {
namespace {

class Diagnostics : public DiscoveryTest {};

TEST_F(Diagnostics, RelatedTitlesAreListedInOrderWithDuplicates) {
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

TEST_F(Diagnostics, QuotesEachTitleSoItsOwnQuotesStayReadable) {
    struct Case {
        std::u16string title;
        std::string listed;
    };
    // Single quotes are the default. A title holding only a single quote gets double quotes, and
    // one holding both kinds keeps single quotes with its own single quote escaped.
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
    // Added from 34 down to 0, so the ascending list can only come from sorting.
    for (int i = 34; i >= 0; --i) {
        const std::u16string title =
            u"Window " + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
        add(title, sized(100, 100));
        // The second Window 03 must take no place: if it did, the 30 places would end at Window
        // 28.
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
    // The unpaired surrogate D800 comes out as a question mark and does not stop the rest from
    // printing.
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
}  // namespace orvex::testing
