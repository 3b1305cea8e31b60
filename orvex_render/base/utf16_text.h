#pragma once
// Window titles and class names arrive as UTF-16 and may hold unpaired surrogates;
// they turn into UTF-8 only where they leave the program.

#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// An unpaired surrogate becomes "?".
std::string to_utf8(std::u16string_view text);
// std::nullopt when the text holds an unpaired surrogate.
std::optional<std::string> to_utf8_strict(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string to_utf16(std::string_view utf8);

void append_utf8(std::string& out, char32_t code_point);

// Order by Unicode code point, which UTF-16 unit order is not: it puts U+10000
// and above before U+E000..U+FFFF. An unpaired surrogate counts as its own value.
bool code_point_less(std::u16string_view a, std::u16string_view b);

}  // namespace orvex
