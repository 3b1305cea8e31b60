// The two JSON string quotings: the bridge's, which leaves UTF-8 as it is, and the
// page-feed script's, which writes everything outside ASCII as \u escapes. Both must
// read back as the text they were given, escaping only what they have to.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/json_string_decoder.h"
#include "fuzz/property.h"
#include "orvex_render/base/json_string.h"
#include "orvex_render/base/utf16_text.h"

namespace orvex::fuzz {
namespace {

bool must_be_escaped(char32_t c) {
    return c == U'"' || c == U'\\' || c < 0x20;
}

void check_json_quote(std::string_view bytes) {
    const std::string quoted = json_quote(bytes);
    require(decode_json_string(quoted) == bytes, "json_quote reads back as its bytes");
    const std::u32string escaped = escaped_units(quoted);
    require(std::all_of(escaped.begin(), escaped.end(), must_be_escaped),
            "json_quote escapes nothing but the quote, the backslash and the controls");
    require(escaped.size() ==
                static_cast<std::size_t>(std::count_if(
                    bytes.begin(), bytes.end(),
                    [](char c) { return must_be_escaped(static_cast<unsigned char>(c)); })),
            "json_quote escapes every quote, backslash and control");
}

void check_ascii_json_literal(std::string_view bytes) {
    const std::string literal = ascii_json_literal(bytes);
    require(
        std::all_of(literal.begin(), literal.end(), [](char c) { return c >= 0x20 && c < 0x7F; }),
        "the script's literal is printable ASCII");
    // Bytes that are not UTF-8 stand for U+FFFD, as the conversion to UTF-16 reads them.
    require(decode_json_string(literal) == to_utf8(to_utf16(bytes)),
            "the script's literal reads back as its text");
    const std::u32string escaped = escaped_units(literal);
    require(std::none_of(escaped.begin(), escaped.end(),
                         [](char32_t c) { return c >= 0x20 && c < 0x7F && !must_be_escaped(c); }),
            "the script's literal escapes no printable ASCII but the quote and the backslash");
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    orvex::fuzz::check_json_quote(bytes);
    orvex::fuzz::check_ascii_json_literal(bytes);
    return 0;
}
