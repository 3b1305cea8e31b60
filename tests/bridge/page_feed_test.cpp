#include "orvex_render/bridge/page_feed.h"

#include <gtest/gtest.h>

#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Base64, MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& [in, out] : vectors) {
        SCOPED_TRACE(in);
        EXPECT_EQ(base64(bytes_of(in)), out);
    }
}

TEST(AsciiJsonLiteral, EscapesQuotesBackslashesControlsAndNonAscii) {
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

TEST(PngDataUrl, CarriesThePngFormOfThePicture) {
    const Picture picture{2, 1, {1, 2, 3, 250, 251, 252}};
    EXPECT_EQ(png_data_url(picture), "data:image/png;base64," + base64(encode_png(picture)));
    EXPECT_EQ(png_data_url(picture).rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

TEST(InjectScript, InsertsTheUrlOnceAsALiteralInAnInvokedFunction) {
    const std::string url = "data:image/png;base64,QUJD";
    const std::string script = inject_script(url);
    EXPECT_EQ(script.rfind("(function () {\nvar dataUrl = \"data:image/png;base64,QUJD\";\n", 0),
              0u);
    EXPECT_EQ(script.find(url), script.rfind(url));
    EXPECT_NE(script.find("})();"), std::string::npos);
    EXPECT_NE(script.find("400);"), std::string::npos);
    const std::string other = inject_script("x");
    EXPECT_EQ(script.substr(script.find(";\n")), other.substr(other.find(";\n")));
}

}  // namespace
}  // namespace orvex
