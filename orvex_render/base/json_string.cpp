#include "orvex_render/base/json_string.h"

#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

// Appends one code unit (a byte of UTF-8 or a UTF-16 unit) as JSON string text: the
// short escapes where JSON has them, \u escapes for the other controls and for the
// units at or above `escape_from`, and the unit itself otherwise.
template <typename Unit>
void append_quoted_unit(std::string& out, Unit unit, unsigned escape_from) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto value = static_cast<unsigned>(unit);
    switch (value) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (value >= 0x20 && value < escape_from) {
        out += static_cast<char>(value);
        return;
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

std::string json_quote(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) append_quoted_unit(out, static_cast<unsigned char>(c), 0x100);
    out += '"';
    return out;
}

std::string ascii_json_literal(std::string_view utf8) {
    std::string out = "\"";
    for (const char16_t unit : to_utf16(utf8)) append_quoted_unit(out, unit, 0x7F);
    return out + "\"";
}

}  // namespace orvex
