/*
 * Checks text conversion both ways between UTF-16 and UTF-8, and what stands in for malformed
 * input.
 */
#include "orvex_render/base/utf16_text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(Utf16Text, ConvertsPairsAndReplacesLoneSurrogates) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"Plan \u2014 3D", "Plan \xE2\x80\x94 3D"},
        {u"\U0001F3E0 house", "\xF0\x9F\x8F\xA0 house"},
        {std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
        {std::u16string{char16_t(0xDC00)}, "?"},
        {std::u16string{u'x', char16_t(0xD83C)}, "x?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(to_utf8(c.in), c.out);
        // No well-formed row contains '?', so one in the expected text marks a replaced surrogate,
        // where the strict conversion must give no value.
        EXPECT_EQ(to_utf8_strict(c.in).has_value(), c.out.find('?') == std::string::npos);
    }
}

TEST(Utf16Text, DecodesUtf8AndMarksInvalidBytes) {
    EXPECT_EQ(to_utf16("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8F\xA0"), u"Gr\u00FC\u00DF \U0001F3E0");
    // The literal is split because the b would otherwise be read as another hex digit of \xFF.
    EXPECT_EQ(to_utf16("a\xFF"
                       "b"),
              u"a\uFFFDb");
    // A three-byte sequence cut short gives one U+FFFD for each byte present.
    EXPECT_EQ(to_utf16("\xE2\x80"), u"\uFFFD\uFFFD");
    EXPECT_EQ(to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

}  // namespace
}  // namespace orvex
