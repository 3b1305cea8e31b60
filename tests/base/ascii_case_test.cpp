/*
 * Checks that case folding and case-blind comparison change only the letters A to Z, in UTF-16 and
 * byte strings alike.
 */
#include "orvex_render/base/ascii_case.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(AsciiCase, CaseFoldingTouchesAsciiOnly) {
    // U+00E9 and U+00C9 are two cases of one letter, so a Unicode-aware fold would fail here.
    EXPECT_EQ(ascii_upper(u"ArchiCAD \u00e9"), u"ARCHICAD \u00e9");
    EXPECT_EQ(ascii_lower(u"ARCHICAD.EXE \u00C9"), u"archicad.exe \u00C9");
    EXPECT_EQ(to_ascii_lower("LocalHost \xC3\x89@[Z]"), "localhost \xC3\x89@[z]");
}

TEST(AsciiCase, ComparesLettersOfEitherCaseAndNothingElse) {
    struct Case {
        const char* text;
        const char* other;
        bool equal;
        bool starts_with;
    };
    const Case cases[] = {
        {"HTTPS://x", "https://", false, true},
        {"Content-Length", "content-length", true, true},
        {"http", "https://", false, false},
        // '@' and '`' lie next to the letters: folding must not reach them.
        {"@", "`", false, false},
        {"[", "{", false, false},
        {"\xC3\x89", "\xC3\xA9", false, false},
        {"", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // '@' (0x40) and '`' (0x60) differ only in bit 0x20, so setting that bit without a range
        // check would make them equal.
        EXPECT_EQ(equal_ignoring_ascii_case(c.text, c.other), c.equal);
        EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.other), c.starts_with);
    }
}

}  // namespace
}  // namespace orvex
