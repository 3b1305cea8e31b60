#include "orvex_render/base/utf16_text.h"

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
    const char16_t u = text[i++];
    if (is_high(u) && i < text.size() && is_low(text[i]))
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    return u;
}

// Converts, stopping at the first unpaired surrogate unless a replacement is given.
bool convert(std::u16string_view text, std::string& out, const char* replacement) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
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
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int extra = b0 < 0x80           ? 0
                    : (b0 >> 5) == 0x6  ? 1
                    : (b0 >> 4) == 0xE  ? 2
                    : (b0 >> 3) == 0x1E ? 3
                                        : -1;
        char32_t cp = extra == 0   ? b0
                      : extra == 1 ? (b0 & 0x1F)
                      : extra == 2 ? (b0 & 0x0F)
                                   : (b0 & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(extra) + 1;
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
    return i == a.size() && j < b.size();
}

std::u16string ascii_upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& u : out)
        if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - u'a' + u'A');
    return out;
}

std::u16string ascii_lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& u : out)
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
    return out;
}

}  // namespace orvex
