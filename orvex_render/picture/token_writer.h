#pragma once
// The hot loop of a block: its tokens written with the block's codes, each token's literals
// coded straight from the input bytes they stand for.

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvex_render/picture/bit_writer.h"
#include "orvex_render/picture/deflate_symbols.h"
#include "orvex_render/picture/deflate_tokens.h"
#include "orvex_render/picture/hot_loop_forms.h"

namespace orvex::deflate {

// A code followed by its extra bits (at most 22 bits in all), with their count in the top
// byte: one load in the hot loop.
struct Code {
    std::uint32_t packed = 0;

    static Code of(std::uint32_t bits, std::uint32_t count) { return {bits | count << 24}; }
    std::uint32_t bits() const { return packed & 0xFFFFFF; }
    std::uint32_t count() const { return packed >> 24; }
};

// The longest literal code, one bit below deflate's limit, so that four literal codes
// fit in the writer's word.
constexpr int MAX_LITERAL_CODE_BITS = 14;
static_assert(4 * MAX_LITERAL_CODE_BITS <= BitWriter::MOST_BITS);

// A block's codes as the token loop looks them up.
struct TokenCodes {
    // Apart, so that a literal takes two loads and no unpacking.
    std::array<std::uint16_t, 256> literal_bits;
    std::array<std::uint8_t, 256> literal_lengths;
    std::array<Code, MAX_MATCH - MIN_MATCH + 1> length;  // by length - 3, with the extra bits
    std::array<Code, DISTANCE_SYMBOLS> distance;         // by symbol, without the extra bits

    // length at most MAX_LITERAL_CODE_BITS.
    void set_literal(std::size_t byte, std::uint32_t bits, unsigned length) {
        literal_bits[byte] = static_cast<std::uint16_t>(bits);
        literal_lengths[byte] = static_cast<std::uint8_t>(length);
    }
};

// Bytes past a block's last literal that the writer may read: a stretch of literals is
// read a whole step at a time.
constexpr std::size_t WRITER_PADDING = 32;

// Every token of the block, whose literals are the bytes from input on (readable
// WRITER_PADDING bytes past the last). Runs the fastest form the processor runs; all write
// the same bits.
void write_tokens(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                  const TokenCodes& codes);

namespace detail {

using TokenWriter = void (*)(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                             const TokenCodes& codes);

// portable: one literal per step; unrolled: four per step; bmi2: the same with BMI2 shifts.
Forms<TokenWriter> token_writer_forms();

void write_tokens_portable(BitWriter& out, const TokenBlock& tokens, const std::uint8_t* input,
                           const TokenCodes& codes);

}  // namespace detail

}  // namespace orvex::deflate
