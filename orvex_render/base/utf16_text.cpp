/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Both UTF-16 readers, convert and
 * code_point_less, step through next_code_point, which joins surrogate pairs; the other direction
 * leaves validation to utf8_sequence_at. The lenient and strict conversions to UTF-8 share one
 * loop and differ only in the replacement they hand it.
 */
#include "orvex_render/base/utf16_text.h"

#include "orvex_render/base/utf8_sequence.h"

namespace orvex {
namespace {

bool is_high(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point that starts at text[i]; i moves past it. An unpaired surrogate
// comes back as itself.
char32_t next_code_point(std::u16string_view text, std::size_t& i) {
    // Needs i < text.size(); the callers' loops see to that.
    const char16_t u = text[i++];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (is_high(u) && i < text.size() && is_low(text[i]))
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    return u;
}

// Converts, stopping at the first unpaired surrogate unless a replacement is given.
bool convert(std::u16string_view text, std::string& out, const char* replacement) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        // Pairs are already joined here, so a value in this range can only be an unpaired
        // surrogate.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (replacement == nullptr) return false;
            out += replacement;
        } else {
            append_utf8(out, cp);
        }
    }
    return true;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    convert(text, out, "?");
    return out;
}

std::optional<std::string> to_utf8_strict(std::u16string_view text) {
    std::string out;
    if (!convert(text, out, nullptr)) return std::nullopt;
    return out;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(utf8, i);
        if (sequence.length == 0) {
            // Only one byte is skipped, so decoding resumes at the very next one: a text ending in
            // the cut-off E2 82 gives two U+FFFD.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        const char32_t cp = sequence.code_point;
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += sequence.length;
    }
    return out;
}

bool code_point_less(std::u16string_view a, std::u16string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = next_code_point(a, i);
        const char32_t cb = next_code_point(b, j);
        if (ca != cb) return ca < cb;
    }
    // With no difference found, a proper prefix sorts first and equal texts give false, as a
    // strict ordering for sorting needs.
    return i == a.size() && j < b.size();
}

}  // namespace orvex
