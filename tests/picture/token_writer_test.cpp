#include "orvex_render/picture/token_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/tokenize.h"

namespace orvex::deflate {
namespace {

// Codes of random bits with lengths up to longest, as the writer sees them: whether they
// form a prefix code does not matter to how they are packed.
TokenCodes random_codes(std::mt19937& random, unsigned longest) {
    TokenCodes codes;
    const auto code = [&](unsigned most) {
        const unsigned length = 1 + random() % most;
        return Code::of(random() & ((1u << length) - 1), length);
    };
    for (std::size_t b = 0; b < 256; ++b) {
        const Code c = b == 0 ? Code::of((1u << longest) - 1, longest)  // the longest, all ones
                              : code(longest);
        codes.set_literal(b, c.bits(), c.count());
    }
    for (Code& c : codes.length) c = code(15 + 5);
    for (Code& c : codes.distance) c = code(15);
    return codes;
}

std::vector<std::uint8_t> written(detail::TokenWriter write, const TokenBlock& tokens,
                                  const std::vector<std::uint8_t>& input, const TokenCodes& codes) {
    std::vector<std::uint8_t> out(input.size() * 8 + 64);
    BitWriter bits{out.data()};
    bits.put(5, 3);  // a block's bits seldom start on a byte boundary
    write(bits, tokens, input.data(), codes);
    bits.align();
    out.resize(bits.size());
    return out;
}

// Literal stretches of every length between runs and long matches, with literal codes up
// to the longest allowed: every form writes the reference's bits.
TEST(TokenWriter, EveryFormWritesTheReferenceBits) {
    std::mt19937 random{21};
    std::vector<std::uint8_t> input;
    for (std::size_t stretch = 0; stretch < 70; ++stretch) {
        for (std::size_t k = 0; k < stretch; ++k)
            input.push_back(static_cast<std::uint8_t>(random()));
        input.insert(input.end(), 3 + random() % 300, static_cast<std::uint8_t>(random()));
    }
    const std::vector<std::uint8_t> shape(input.begin(), input.begin() + 400);
    input.insert(input.end(), shape.begin(), shape.end());
    input.insert(input.end(), 37, 0);  // trailing literals after the last match
    for (int k = 0; k < 37; ++k) input.push_back(static_cast<std::uint8_t>(random()));
    std::vector<std::uint8_t> padded = input;
    padded.resize(input.size() + SEARCH_PADDING);
    LongMatchFinder finder;
    finder.reset(input.size());
    TokenBlock tokens;
    tokens.reset(input.size());
    detail::tokenize_portable(padded.data(), 0, input.size(), &finder, tokens);

    for (const unsigned longest : {1u, 7u, 13u, unsigned{MAX_LITERAL_CODE_BITS}}) {
        SCOPED_TRACE("literal codes up to " + std::to_string(longest) + " bits");
        const TokenCodes codes = random_codes(random, longest);
        const std::vector<std::uint8_t> reference =
            written(detail::write_tokens_portable, tokens, padded, codes);
        std::size_t bits = 3;
        std::size_t at = 0;
        for (std::size_t t = 0; t < tokens.count; ++t) {
            for (std::size_t k = 0; k < tokens.tokens[t].literals; ++k)
                bits += codes.literal_lengths[padded[at++]];
            if (tokens.tokens[t].length == 0) continue;
            bits += codes.length[tokens.tokens[t].length - MIN_MATCH].count() +
                    codes
                        .distance[static_cast<std::size_t>(
                            distance_symbol(tokens.tokens[t].distance).symbol)]
                        .count() +
                    static_cast<std::size_t>(distance_symbol(tokens.tokens[t].distance).extra_bits);
            at += tokens.tokens[t].length;
        }
        EXPECT_EQ(at, input.size());
        EXPECT_EQ(reference.size(), (bits + 7) / 8) << "the reference writes every code once";
        for (const auto& form : forms_running_here(detail::token_writer_forms())) {
            SCOPED_TRACE(form.name);
            EXPECT_TRUE(written(form.fn, tokens, padded, codes) == reference);
        }
    }
}

}  // namespace
}  // namespace orvex::deflate
