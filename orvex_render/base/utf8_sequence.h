#pragma once
// Strict UTF-8 decoding, one sequence at a time, for every reader of UTF-8 bytes.

#include <cstddef>
#include <string_view>

namespace orvex {

struct Utf8Sequence {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0: no valid sequence starts there
};

// The sequence that starts at text[at] (at < text.size()). Strict: no overlong forms,
// no surrogates, nothing above U+10FFFF, no sequence cut off by the end of the text.
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t at);

}  // namespace orvex
