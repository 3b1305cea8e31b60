#pragma once
// A block's worth of deflate tokens, literals and matches, with the counts that its
// Huffman codes are built from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/deflate_symbols.h"

namespace orvex::deflate {

// A token is a literal byte (below 256) or the pair 256 + length - MIN_MATCH, distance.
struct TokenBlock {
    // Spare tokens past the last, for stores wider than the tokens they add.
    static constexpr std::size_t SLACK = 64;
    static constexpr int LENGTH_BASE = 256;

    std::vector<std::uint16_t> tokens;
    std::size_t count = 0;                    // tokens used
    std::array<std::uint32_t, 512> litlen{};  // per literal byte, and per 256 + length - 3
    std::array<std::uint32_t, DISTANCE_SYMBOLS> distance{};

    // Empties the block for up to input_bytes of input.
    void reset(std::size_t input_bytes) {
        if (tokens.size() < input_bytes + SLACK) tokens.resize(input_bytes + SLACK);
        count = 0;
        litlen.fill(0);
        distance.fill(0);
    }

    void literal(std::uint8_t byte) {
        tokens[count++] = byte;
        ++litlen[byte];
    }

    void match(int length, int dist) {
        const int index = LENGTH_BASE + length - MIN_MATCH;
        tokens[count] = static_cast<std::uint16_t>(index);
        tokens[count + 1] = static_cast<std::uint16_t>(dist);
        count += 2;
        ++litlen[static_cast<std::size_t>(index)];
        ++distance[static_cast<std::size_t>(dist == 1 ? 0 : distance_symbol(dist).symbol)];
    }
};

}  // namespace orvex::deflate
