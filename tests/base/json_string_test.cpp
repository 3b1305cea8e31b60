/*
 * Pins down two ways of quoting a string for JSON, each through a table of inputs and exact
 * outputs. They differ above the control range: json_quote passes DEL and UTF-8 through, while
 * ascii_json_literal escapes both.
 */
#include "orvex_render/base/json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(JsonString, EscapesQuoteBackslashAndControlsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The explicit length keeps the leading NUL, at which a plain conversion from the literal
    // would stop.
    const Case cases[] = {
        {"", R"("")"},
        {"no_window", R"("no_window")"},
        {R"(grab_failed: "C:\temp" gone)", R"("grab_failed: \"C:\\temp\" gone")"},
        {"tab\tnew\nline\rfeed\fback\b", R"("tab\tnew\nline\rfeed\fback\b")"},
        {std::string{"\x00\x01\x1f", 3}, R"("\u0000\u0001\u001f")"},
        // The first byte that needs no escape, DEL, a solidus and UTF-8 stay as they are.
        {" \x7f/", "\" \x7f/\""},
        {"Plan \xE2\x80\x94 3D \xF0\x9F\x8F\xA0", "\"Plan \xE2\x80\x94 3D \xF0\x9F\x8F\xA0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(json_quote(c.in), c.out);
    }
}

TEST(AsciiJsonLiteral, EscapesQuotesBackslashesControlsAndNonAscii) {
    // Code points past U+FFFF need a surrogate pair: U+1F3E0 less 0x10000 is 0xF3E0, giving D800 +
    // 3C and DC00 + 3E0.
    const std::pair<std::string, std::string> cases[] = {
        {"data:image/png;base64,AAA=", "\"data:image/png;base64,AAA=\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"l1\nl2\r\t\b\f", "\"l1\\nl2\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"caf\xC3\xA9 \xE2\x80\xA8", "\"caf\\u00e9 \\u2028\""},
        {"\xF0\x9F\x8F\xA0", "\"\\ud83c\\udfe0\""},
        {std::string("nul\0", 4), "\"nul\\u0000\""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(out);
        EXPECT_EQ(ascii_json_literal(in), out);
    }
}

}  // namespace
}  // namespace orvex
