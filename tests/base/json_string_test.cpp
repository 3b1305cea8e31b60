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

}  // namespace
}  // namespace orvex
