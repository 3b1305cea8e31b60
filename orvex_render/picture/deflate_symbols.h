#pragma once
// The alphabets of deflate (RFC 1951): which length or distance symbol stands for a match
// length or distance, and the extra bits that follow the symbol's code.

#include <array>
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

// length_symbol() of every length, by length - MIN_MATCH: a block's tables are built from
// it.
constexpr std::array<SymbolBits, MAX_MATCH - MIN_MATCH + 1> LENGTH_SYMBOLS = [] {
    std::array<SymbolBits, MAX_MATCH - MIN_MATCH + 1> table{};
    for (int length = MIN_MATCH; length <= MAX_MATCH; ++length)
        table[static_cast<std::size_t>(length - MIN_MATCH)] = length_symbol(length);
    return table;
}();

// The extra bits of a distance symbol.
constexpr int distance_extra_bits(int symbol) {
    return symbol < 4 ? 0 : symbol / 2 - 1;
}

// The symbol of each distance by one look-up: distances up to 256 stand for themselves,
// longer ones share a slot per 128, which is as fine as their symbols get.
constexpr std::array<std::uint8_t, 512> DISTANCE_SYMBOL_SLOTS = [] {
    std::array<std::uint8_t, 512> table{};
    for (int slot = 0; slot < 512; ++slot) {
        const int distance = slot < 256 ? slot + 1 : ((slot - 256) << 7) + 1;
        table[static_cast<std::size_t>(slot)] =
            static_cast<std::uint8_t>(distance_symbol(distance).symbol);
    }
    return table;
}();

// distance in [1, WINDOW].
constexpr int fast_distance_symbol(int distance) {
    const unsigned over = static_cast<unsigned>(distance - 1);
    return DISTANCE_SYMBOL_SLOTS[over < 256 ? over : 256 + (over >> 7)];
}

// The first distance of each symbol, from which its extra bits count.
constexpr std::array<std::uint16_t, DISTANCE_SYMBOLS> DISTANCE_BASES = [] {
    std::array<std::uint16_t, DISTANCE_SYMBOLS> bases{};
    for (int s = 0; s < DISTANCE_SYMBOLS; ++s)
        bases[static_cast<std::size_t>(s)] =
            static_cast<std::uint16_t>(s < 4 ? s + 1 : ((2 + (s & 1)) << (s / 2 - 1)) + 1);
    return bases;
}();

static_assert(distance_symbol(DISTANCE_BASES[29]).symbol == 29 &&
              distance_symbol(DISTANCE_BASES[29] - 1).symbol == 28);

}  // namespace orvex::deflate
