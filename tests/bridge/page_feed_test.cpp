/*
 * Checks the steps from a picture to the script that hands it to a page: base64, the PNG data URL
 * built on it, and the script text around that URL. The results are compared as text, so no
 * browser is needed.
 */
#include "orvex_render/bridge/page_feed.h"

#include <gtest/gtest.h>

#include "orvex_render/picture/png_encoder.h"

namespace orvex {
namespace {

// The span borrows the text's memory, so the text must outlive it.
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

TEST(PngDataUrl, CarriesThePngFormOfThePicture) {
    const Picture picture{2, 1, {1, 2, 3, 250, 251, 252}};
    EXPECT_EQ(png_data_url(picture), "data:image/png;base64," + base64(encode_png(picture)));
    // Searching backwards from position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(png_data_url(picture).rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
}

TEST(InjectScript, InsertsTheUrlOnceAsALiteralInAnInvokedFunction) {
    const std::string url = "data:image/png;base64,QUJD";
    const std::string script = inject_script(url);
    EXPECT_EQ(script.rfind("(function () {\nvar dataUrl = \"data:image/png;base64,QUJD\";\n", 0),
              0u);
    // First and last occurrence coincide, so the URL appears once.
    EXPECT_EQ(script.find(url), script.rfind(url));
    EXPECT_NE(script.find("})();"), std::string::npos);
    EXPECT_NE(script.find("400);"), std::string::npos);
    const std::string other = inject_script("x");
    // From the end of the dataUrl line on, the script must not depend on the URL.
    EXPECT_EQ(script.substr(script.find(";\n")), other.substr(other.find(";\n")));
}

}  // namespace
}  // namespace orvex
