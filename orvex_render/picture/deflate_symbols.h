#pragma once
// The alphabets of deflate (RFC 1951): which length or distance symbol stands for a match
// length or distance, and the extra bits that follow the symbol's code.

#include <bit>
#include <cstdint>

namespace orvex::deflate {

constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
constexpr int WINDOW = 32768;
constexpr int END_OF_BLOCK = 256;
constexpr int LITLEN_SYMBOLS = 286;  // literals, end of block, lengths
constexpr int DISTANCE_SYMBOLS = 30;
constexpr int MAX_CODE_BITS = 15;

struct SymbolBits {
    int symbol;
    int extra_bits;
    std::uint32_t extra_value;
};

// length in [MIN_MATCH, MAX_MATCH]; the symbol is in [257, 285].
constexpr SymbolBits length_symbol(int length) {
    const unsigned over = static_cast<unsigned>(length - MIN_MATCH);
    if (length == MAX_MATCH) return {285, 0, 0};
    if (over < 8) return {257 + static_cast<int>(over), 0, 0};
    // Four symbols per doubling of the length, each with one more extra bit.
    const int top = static_cast<int>(std::bit_width(over)) - 1;
    const int extra = top - 2;
    return {257 + 4 * (top - 1) + static_cast<int>((over >> extra) & 3), extra,
            over & ((1u << extra) - 1)};
}

// distance in [1, WINDOW]; the symbol is in [0, 29].
constexpr SymbolBits distance_symbol(int distance) {
    const unsigned over = static_cast<unsigned>(distance - 1);
    if (over < 4) return {static_cast<int>(over), 0, 0};
    // Two symbols per doubling of the distance.
    const int top = static_cast<int>(std::bit_width(over)) - 1;
    const int extra = top - 1;
    return {2 * top + static_cast<int>((over >> extra) & 1), extra, over & ((1u << extra) - 1)};
}

// The extra bits of a length symbol (257..285) or a distance symbol.
constexpr int length_extra_bits(int symbol) {
    return symbol < 265 || symbol == 285 ? 0 : (symbol - 261) / 4;
}
constexpr int distance_extra_bits(int symbol) {
    return symbol < 4 ? 0 : symbol / 2 - 1;
}

}  // namespace orvex::deflate
