#pragma once
// A block's worth of deflate tokens with the counts that its Huffman codes are built from.
// A token says how many of the input's bytes come as literals before its match, and the
// block's writer codes them straight from the input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvex_render/picture/deflate_symbols.h"
#include "orvex_render/picture/literal_counts.h"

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
    // Literal bytes are gathered into literal_bytes as the tokens are found, and counted in
    // one pass when the block is finished: counting them stretch by stretch took a
    // mispredicted branch at the end of each short stretch.
    // A tokenizer may copy a stretch of literals a whole step at a time; the bytes past it
    // are overwritten by the next stretch.
    static constexpr std::size_t LITERAL_STEP = 64;

    std::vector<Token> tokens;
    std::size_t count = 0;  // tokens used, the last one closed by TokenAppender::finish()
    std::vector<std::uint8_t> literal_bytes;
    std::size_t literal_count = 0;  // of literal_bytes
    LiteralTables literal_counts{};
    std::array<std::uint32_t, MAX_MATCH - MIN_MATCH + 1> length_counts{};  // by length - 3
    std::array<std::uint32_t, DISTANCE_SYMBOLS> distance_counts{};         // by symbol

    // Empties the block for up to input_bytes of input.
    void reset(std::size_t input_bytes) {
        // At most one match per MIN_MATCH bytes, and the closing token.
        const std::size_t most = input_bytes / MIN_MATCH + 1;
        if (tokens.size() < most) tokens.resize(most);
        if (literal_bytes.size() < input_bytes + LITERAL_STEP)
            literal_bytes.resize(input_bytes + LITERAL_STEP);
        count = 0;
        literal_count = 0;
        length_counts.fill(0);
        distance_counts.fill(0);
    }

    // How often each byte value comes as a literal.
    std::array<std::uint32_t, 256> literal_frequencies() const {
        std::array<std::uint32_t, 256> sum{};
        for (const auto& table : literal_counts)
            for (std::size_t b = 0; b < 256; ++b) sum[b] += table[b];
        return sum;
    }

    // Spends literal_bytes.
    void count_literals() {
        deflate::count_literals(literal_bytes.data(), literal_count, literal_counts);
    }
};

// Adds tokens to a block that was reset. It holds where the next token and literal go
// itself, so that a tokenizer keeps them in registers through its stores to the token and
// literal arrays, which could otherwise stand for the block's own fields.
class TokenAppender {
public:
    explicit TokenAppender(TokenBlock& block)
        : block_{block}, token_{block.tokens.data()}, literal_{block.literal_bytes.data()} {}

    void literal(std::uint8_t byte) {
        ++open_literals_;
        *literal_++ = byte;
    }

    // For a tokenizer that writes runs of the byte before (distance 1) itself: where the next
    // token and literal go, and the literals since the last match.
    Token* next_token() const { return token_; }
    std::uint8_t* next_literal() const { return literal_; }
    std::uint32_t open_literals() const { return open_literals_; }

    // Takes over after such a tokenizer wrote runs up to token and literals up to literal,
    // with open_literals since the last; counts the runs' lengths and distances.
    void wrote_runs(Token* token, std::uint8_t* literal, std::uint32_t open_literals) {
        for (const Token* run = token_; run != token; ++run)
            ++block_.length_counts[static_cast<std::size_t>(run->length - MIN_MATCH)];
        block_.distance_counts[static_cast<std::size_t>(distance_symbol(1).symbol)] +=
            static_cast<std::uint32_t>(token - token_);
        token_ = token;
        literal_ = literal;
        open_literals_ = open_literals;
    }

    void match(int length, int dist) {
        *token_++ = {open_literals_, static_cast<std::uint16_t>(length),
                     static_cast<std::uint16_t>(dist)};
        open_literals_ = 0;
        ++block_.length_counts[static_cast<std::size_t>(length - MIN_MATCH)];
        ++block_.distance_counts[static_cast<std::size_t>(distance_symbol(dist).symbol)];
    }

    // Closes the block with the token of its trailing literals, and counts its literals.
    void finish() {
        *token_++ = {open_literals_, 0, 0};
        open_literals_ = 0;
        block_.count = static_cast<std::size_t>(token_ - block_.tokens.data());
        block_.literal_count = static_cast<std::size_t>(literal_ - block_.literal_bytes.data());
        block_.count_literals();
    }

private:
    TokenBlock& block_;
    Token* token_;
    std::uint8_t* literal_;
    std::uint32_t open_literals_ = 0;  // literals since the last match
};

}  // namespace orvex::deflate
