/*
 * The lead byte fixes how many bytes follow and the lowest code point that length may carry; the
 * value is checked once it is assembled, and any failure returns length 0.
 */
#include "orvex_render/base/utf8_sequence.h"

namespace orvex {

Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    std::size_t extra = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
        return {b0, 1};
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // C0 and C1 are left out because they could only start overlong forms.
        extra = 1, code_point = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, code_point = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, code_point = b0 & 0x07, minimum = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at <= extra) return {};
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) return {};
        code_point = (code_point << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate D800; both are refused.
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {};
    return {code_point, extra + 1};
}

}  // namespace orvex
