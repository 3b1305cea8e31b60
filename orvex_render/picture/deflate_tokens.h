#pragma once
// A block's worth of deflate tokens with the counts that its Huffman codes are built from.
// Literals are not stored: a token says how many of the input's bytes come as literals
// before its match, and the block's writer codes them straight from the input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/deflate_symbols.h"

namespace orvex::deflate {

// literals bytes of input as literals, then a match of length bytes at distance; the
// block's last token has length 0 and carries only the literals after the last match.
struct Token {
    std::uint32_t literals;
    std::uint16_t length;
    std::uint16_t distance;

    friend bool operator==(const Token&, const Token&) = default;
};

struct TokenBlock {
    // Literal bytes are counted into several tables in turn, so that a byte that follows
    // itself does not wait for its own count to be stored.
    static constexpr std::size_t LITERAL_TABLES = 4;
    // A stretch is counted a whole step at a time; the lanes past its end count here.
    static constexpr std::size_t NOT_COUNTED = 256;

    std::vector<Token> tokens;
    std::size_t count = 0;            // tokens used, the last one closed by finish()
    std::uint32_t open_literals = 0;  // literals since the last match
    std::array<std::array<std::uint32_t, 257>, LITERAL_TABLES> literal_counts{};
    std::array<std::uint32_t, MAX_MATCH - MIN_MATCH + 1> length_counts{};  // by length - 3
    std::array<std::uint32_t, DISTANCE_SYMBOLS> distance_counts{};         // by symbol

    // Empties the block for up to input_bytes of input.
    void reset(std::size_t input_bytes) {
        // At most one match per MIN_MATCH bytes, and the closing token.
        const std::size_t most = input_bytes / MIN_MATCH + 1;
        if (tokens.size() < most) tokens.resize(most);
        count = 0;
        open_literals = 0;
        for (auto& table : literal_counts) table.fill(0);
        length_counts.fill(0);
        distance_counts.fill(0);
    }

    void literal(std::uint8_t byte) {
        ++open_literals;
        ++literal_counts[0][byte];
    }

    // The n bytes from p as literals; p must be readable for a step past them. A stretch's
    // last step takes no branch per byte, which short stretches would mispredict.
    void literals(const std::uint8_t* p, std::size_t n) {
        open_literals += static_cast<std::uint32_t>(n);
        for (std::size_t k = 0; k < n; k += LITERAL_TABLES)
            for (std::size_t t = 0; t < LITERAL_TABLES; ++t)
                ++literal_counts[t][k + t < n ? p[k + t] : NOT_COUNTED];
    }

    void match(int length, int dist) {
        tokens[count++] = {open_literals, static_cast<std::uint16_t>(length),
                           static_cast<std::uint16_t>(dist)};
        open_literals = 0;
        ++length_counts[static_cast<std::size_t>(length - MIN_MATCH)];
        ++distance_counts[static_cast<std::size_t>(distance_symbol(dist).symbol)];
    }

    // Closes the block with the token of its trailing literals.
    void finish() {
        tokens[count++] = {open_literals, 0, 0};
        open_literals = 0;
    }

    // How often each byte value comes as a literal.
    std::array<std::uint32_t, 256> literal_frequencies() const {
        std::array<std::uint32_t, 256> sum{};
        for (const auto& table : literal_counts)
            for (std::size_t b = 0; b < 256; ++b) sum[b] += table[b];
        return sum;
    }
};

}  // namespace orvex::deflate
