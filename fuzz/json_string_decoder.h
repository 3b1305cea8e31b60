#pragma once
// A strict reader of one JSON string literal (RFC 8259), written apart from the
// program's quoting so that each checks the other.

#include <optional>
#include <string>
#include <string_view>

#include "orvex_render/base/utf16_text.h"

namespace orvex::fuzz {

namespace detail {

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline std::optional<char32_t> hex_unit(std::string_view four) {
    char32_t unit = 0;
    for (const char c : four) {
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        unit = unit << 4 | static_cast<char32_t>(v);
    }
    return unit;
}

inline std::optional<char> simple_escape(char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
    }
    return std::nullopt;
}

}  // namespace detail

// The content of the literal, which must be the whole text. Raw bytes from 0x80 on
// pass through as they are; a \u escape becomes UTF-8, a surrogate pair one code
// point. std::nullopt for anything else than exactly one well-formed literal, and
// for a surrogate escape without its partner.
inline std::optional<std::string> decode_json_string(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    const std::string_view body = text.substr(1, text.size() - 2);
    std::string out;
    std::optional<char32_t> high;  // a high surrogate waiting for its low half
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto byte = static_cast<unsigned char>(body[i]);
        if (byte == '"' || byte < 0x20) return std::nullopt;
        if (byte != '\\') {
            if (high) return std::nullopt;
            out += body[i];
            continue;
        }
        if (++i == body.size()) return std::nullopt;
        if (body[i] != 'u') {
            const std::optional<char> escaped = detail::simple_escape(body[i]);
            if (!escaped || high) return std::nullopt;
            out += *escaped;
            continue;
        }
        const std::optional<char32_t> unit = detail::hex_unit(body.substr(i + 1, 4));
        if (body.size() - i - 1 < 4 || !unit) return std::nullopt;
        i += 4;
        const bool is_high = *unit >= 0xD800 && *unit <= 0xDBFF;
        const bool is_low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        if (is_high) {
            if (high) return std::nullopt;
            high = *unit;
        } else if (is_low) {
            if (!high) return std::nullopt;
            append_utf8(out, 0x10000 + ((*high - 0xD800) << 10) + (*unit - 0xDC00));
            high.reset();
        } else {
            if (high) return std::nullopt;
            append_utf8(out, *unit);
        }
    }
    if (high) return std::nullopt;
    return out;
}

// The escapes of a literal that decode_json_string accepts, each as the code unit
// or character it stands for, in order.
inline std::u32string escaped_units(std::string_view literal) {
    std::u32string units;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] != '\\') continue;
        ++i;
        if (literal[i] == 'u') {
            units += detail::hex_unit(literal.substr(i + 1, 4)).value_or(0);
            i += 4;
        } else {
            units += static_cast<char32_t>(detail::simple_escape(literal[i]).value_or('\0'));
        }
    }
    return units;
}

// Valid UTF-8 survives the trip through UTF-16 unchanged; anything else does not,
// since each bad byte comes back as U+FFFD.
inline bool is_valid_utf8(std::string_view bytes) {
    return to_utf8(to_utf16(bytes)) == bytes;
}

}  // namespace orvex::fuzz
