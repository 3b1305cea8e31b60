/*
 * Checks the tokenizer by undoing its work. The portable version's tokens are expanded back into
 * bytes and compared with the input, its frequency counts are recomputed from the tokens, and the
 * wider versions must then give the same tokens and counts. The inputs go through tokens_of, which
 * adds the padding and a fresh match finder, and expand and counts_of walk the resulting block.
 * Two further tests pin exact tokens for known inputs and compare the forms of the common-length
 * helper with a plain byte loop.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orvex_render/picture/long_match_finder.h"
#include "orvex_render/picture/tokenize.h"

namespace orvex::deflate {
namespace {

struct Input {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Input> inputs() {
    // The seed is fixed, so each call builds the same inputs. A new draw placed in the middle
    // changes the random bytes of the inputs built after it.
    std::mt19937 random{3};
    const auto noise = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(random());
        return v;
    };
    std::vector<Input> out;
    out.push_back({"one byte", {7}});
    out.push_back({"two equal bytes", {7, 7}});
    out.push_back({"three equal bytes", {7, 7, 7}});
    out.push_back({"noise", noise(5000)});
    // The first byte has nothing to repeat, so n equal bytes leave n - 1 for runs. 259 is one
    // literal and a full run of 258; 260, 261 and 262 leave one, two and three bytes over, on both
    // sides of the shortest match; 517 is one literal and two full runs.
    for (const std::size_t n : {3, 4, 257, 258, 259, 260, 261, 262, 263, 516, 517, 1000, 70000})
        out.push_back({"all equal, " + std::to_string(n), std::vector<std::uint8_t>(n, 9)});
    // Runs of every length up to past two vector widths, between literals, so that run
    // starts and ends fall on every lane and mask edge.
    std::vector<std::uint8_t> runs;
    for (std::size_t len = 1; len < 140; ++len) {
        // The byte before each run is its length and the run's value is seven times that, modulo
        // 256. The two differ except at 128, where 896 wraps to 128 and the literal joins its run
        // as 129 equal bytes.
        runs.push_back(static_cast<std::uint8_t>(len));
        runs.insert(runs.end(), len, static_cast<std::uint8_t>(len * 7));
    }
    out.push_back({"runs of every length", runs});
    // Where the long-match search gives up on the noise, the rest is tokenized without it,
    // from the middle of a stretch of literals.
    std::vector<std::uint8_t> noise_then_runs = noise(6000);
    noise_then_runs.insert(noise_then_runs.end(), runs.begin(), runs.end());
    out.push_back({"noise, then runs of every length", noise_then_runs});
    std::vector<std::uint8_t> sparse;
    for (int i = 0; i < 20000; ++i)
        sparse.push_back(random() % 23 == 0 ? static_cast<std::uint8_t>(random()) : 0);
    out.push_back({"mostly zero", sparse});
    // A shape of literals and runs repeated at distances from near to the window's end:
    // what the long-match search is for.
    std::vector<std::uint8_t> shape;
    for (int i = 0; i < 40; ++i)
        shape.push_back(i % 5 == 0 ? static_cast<std::uint8_t>(random()) : 0);
    std::vector<std::uint8_t> repeats;
    // Copies of the 40-byte shape lie 40 + gap apart: 40, 43, 140, 5040, 32040 and 32800, the last
    // one beyond the window. The gap of 40000 follows the final copy, so it adds a long tail of
    // noise and no further distance.
    for (const std::size_t gap : {0, 3, 100, 5000, 32000, 32760, 40000}) {
        repeats.insert(repeats.end(), shape.begin(), shape.end());
        const std::vector<std::uint8_t> filler = noise(gap);
        repeats.insert(repeats.end(), filler.begin(), filler.end());
    }
    out.push_back({"a shape repeated at many distances", repeats});
    // Shapes among zeros keep the search paying, up to the window's edge and past it.
    std::vector<std::uint8_t> big_shape = noise(700);
    for (std::size_t i = 0; i < big_shape.size(); i += 9) big_shape[i] = 0;
    std::vector<std::uint8_t> among_zeros;
    for (const std::size_t distance : {700, 701, 1500, 32768, 32769, 20000, 32767}) {
        // The zeros fill up to the wanted distance from one copy to the next, so 700 means none at
        // all and 32768 puts the next copy exactly at the window's edge. A distance below the
        // shape's 700 bytes would wrap in the unsigned subtraction.
        among_zeros.insert(among_zeros.end(), big_shape.begin(), big_shape.end());
        among_zeros.insert(among_zeros.end(), distance - big_shape.size(), 0);
    }
    among_zeros.insert(among_zeros.end(), big_shape.begin(), big_shape.end());
    out.push_back({"shapes among zeros", among_zeros});
    std::vector<std::uint8_t> alternating;
    // No byte equals its neighbour here, so there are no runs at distance 1, and repeats exist
    // only at even distances.
    for (int i = 0; i < 3000; ++i) alternating.push_back(i % 2 ? 0 : 255);
    out.push_back({"alternating", alternating});
    return out;
}

// The bytes the tokens stand for, after the prefix before the block: each token's literals
// are the input's next bytes.
std::vector<std::uint8_t> expand(const TokenBlock& block, const std::vector<std::uint8_t>& input,
                                 std::size_t begin) {
    std::vector<std::uint8_t> out(input.begin(), input.begin() + std::ptrdiff_t(begin));
    for (std::size_t t = 0; t < block.count; ++t) {
        const Token& token = block.tokens[t];
        // This must come before the copy, which would otherwise read beyond the end of input.
        if (out.size() + token.literals > input.size()) {
            ADD_FAILURE() << "literals past the input";
            return out;
        }
        // Literals are taken from the input at the position reached so far, so a wrong byte can
        // come only from a match. One that copies wrong data or has the wrong length shows up when
        // the caller compares the result with the input.
        out.insert(out.end(), input.begin() + std::ptrdiff_t(out.size()),
                   input.begin() + std::ptrdiff_t(out.size() + token.literals));
        if (token.length == 0) {
            if (t + 1 != block.count) ADD_FAILURE() << "a token without a match before the last";
            continue;
        }
        const std::size_t distance = token.distance;
        if (token.length < MIN_MATCH || token.length > MAX_MATCH) {
            ADD_FAILURE() << "a match of length " << token.length;
            return out;
        }
        if (distance == 0 || distance > out.size() || distance > WINDOW) {
            ADD_FAILURE() << "a match reaches before the input";
            return out;
        }
        // Copying byte by byte lets a match overlap its own output: with distance 1 and length 258
        // the last byte is repeated 258 times, each step reading what the step before wrote.
        for (std::size_t k = 0; k < token.length; ++k) out.push_back(out[out.size() - distance]);
    }
    // A block ends with a token of length 0 even when no literals are left, so an empty block
    // still holds one token.
    if (block.count == 0 || block.tokens[block.count - 1].length != 0)
        ADD_FAILURE() << "the block is not finished";
    return out;
}

// The counts the tokens call for: the literals they leave, their lengths and distances.
struct Counts {
    std::array<std::uint32_t, 256> literals{};
    std::array<std::uint32_t, MAX_MATCH - MIN_MATCH + 1> lengths{};
    std::array<std::uint32_t, DISTANCE_SYMBOLS> distances{};
};

// Recounts from the tokens alone, without the block's own tables. Literals are indexed by byte
// value, lengths by length minus MIN_MATCH and distances by symbol; the position moves on over
// matches so that the next literals are read from the right place.
Counts counts_of(const TokenBlock& block, const std::vector<std::uint8_t>& input,
                 std::size_t begin) {
    Counts counts;
    std::size_t at = begin;
    for (std::size_t t = 0; t < block.count; ++t) {
        const Token& token = block.tokens[t];
        for (std::size_t k = 0; k < token.literals; ++k) ++counts.literals[input[at++]];
        if (token.length == 0) continue;
        ++counts.lengths[token.length - MIN_MATCH];
        ++counts.distances[static_cast<std::size_t>(distance_symbol(token.distance).symbol)];
        at += token.length;
    }
    return counts;
}

// The buffer is longer than the input by SEARCH_PADDING, but end stays within the input, so no
// token may cover the padding: a match reaching into it would make the expansion too long. The
// finder is reset for the whole input because begin and end are offsets into it; the block needs
// room for its own part only.
TokenBlock tokens_of(detail::Tokenizer tokenize, const std::vector<std::uint8_t>& bytes,
                     std::size_t begin, std::size_t end, bool long_matches) {
    std::vector<std::uint8_t> padded = bytes;
    padded.resize(bytes.size() + SEARCH_PADDING, 0xA5);
    LongMatchFinder finder;
    finder.reset(bytes.size());
    TokenBlock block;
    block.reset(end - begin);
    tokenize(padded.data(), begin, end, long_matches ? &finder : nullptr, block);
    return block;
}

// Each input whole and cut into blocks at awkward points, with and without the long-match
// search: the tokens must give the bytes back, keep their counts right, and be the same in
// every version.
TEST(Tokenize, EveryVersionGivesTheReferenceTokensAndTheyGiveTheBytesBack) {
    for (const Input& input : inputs()) {
        const std::size_t n = input.bytes.size();
        // For inputs under seven bytes n / 7 is 0, so the last start equals n and the block is
        // empty.
        for (const std::size_t begin : {std::size_t{0}, n / 3, n - n / 7}) {
            for (const bool long_matches : {false, true}) {
                SCOPED_TRACE(input.name + " from " + std::to_string(begin) +
                             (long_matches ? " with long matches" : ""));
                const TokenBlock reference =
                    tokens_of(detail::tokenize_portable, input.bytes, begin, n, long_matches);
                EXPECT_TRUE(expand(reference, input.bytes, begin) == input.bytes)
                    << "not the input";
                const Counts counts = counts_of(reference, input.bytes, begin);
                EXPECT_EQ(reference.literal_frequencies(), counts.literals);
                EXPECT_EQ(reference.length_counts, counts.lengths);
                EXPECT_EQ(reference.distance_counts, counts.distances);
                for (const auto& form : forms_running_here(detail::tokenize_forms())) {
                    SCOPED_TRACE(form.name);
                    const TokenBlock wide = tokens_of(form.fn, input.bytes, begin, n, long_matches);
                    // The count must agree first, since the comparison below reads that many
                    // tokens from both blocks. Entries beyond the count are not compared.
                    ASSERT_EQ(wide.count, reference.count);
                    EXPECT_TRUE(std::equal(wide.tokens.begin(),
                                           wide.tokens.begin() + std::ptrdiff_t(wide.count),
                                           reference.tokens.begin()));
                    EXPECT_EQ(wide.literal_frequencies(), reference.literal_frequencies());
                    EXPECT_EQ(wide.length_counts, reference.length_counts);
                    EXPECT_EQ(wide.distance_counts, reference.distance_counts);
                }
            }
        }
    }
}

TEST(Tokenize, FindsRunsAndLongMatchesWhereTheyAre) {
    std::vector<std::uint8_t> bytes(1000, 0);
    bytes[0] = 1;
    const TokenBlock runs = tokens_of(detail::tokenize_portable, bytes, 0, bytes.size(), false);
    // 1, 0, then 998 zeros as runs of 258, 258, 258 and 224, and the closing token
    ASSERT_EQ(runs.count, 5u);
    // The first token carries two literals, the 1 and the first 0, because a run at distance 1
    // needs an earlier equal byte to copy from.
    EXPECT_EQ(runs.tokens[0], (Token{2, MAX_MATCH, 1}));
    EXPECT_EQ(runs.tokens[3], (Token{0, 224, 1}));
    EXPECT_EQ(runs.tokens[4], (Token{0, 0, 0}));
    EXPECT_EQ(runs.length_counts[MAX_MATCH - MIN_MATCH], 3u);
    EXPECT_EQ(runs.length_counts[224 - MIN_MATCH], 1u);

    std::mt19937 random{1};
    std::vector<std::uint8_t> shape(100);
    for (std::uint8_t& b : shape) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> twice = shape;
    twice.insert(twice.end(), 3000, 0);
    twice.insert(twice.end(), shape.begin(), shape.end());
    const TokenBlock found = tokens_of(detail::tokenize_portable, twice, 0, twice.size(), true);
    // The copies start 3100 bytes apart, 100 of shape and 3000 of zeros. The zeros between them
    // are runs at distance 1, which count under another symbol.
    EXPECT_EQ(found.distance_counts[static_cast<std::size_t>(distance_symbol(3100).symbol)], 1u)
        << "the second copy of the shape as one match";
    EXPECT_EQ(expand(found, twice, 0), twice);
}

TEST(Tokenize, CommonLengthFormsAgree) {
    std::mt19937 random{4};
    std::vector<std::uint8_t> bytes(600);
    // With just three byte values, neighbouring stretches often agree for a few bytes; full random
    // bytes would nearly always differ at the first one.
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 3);
    for (int trial = 0; trial < 2000; ++trial) {
        // The later position a is at most 299 and the limit at most 259, so the compared bytes end
        // by 558 of the 600. A limit of 0 also occurs and must give 0.
        const std::size_t b = random() % 200, a = b + 1 + random() % 100, limit = random() % 260;
        const std::size_t expected = detail::common_length_portable(&bytes[a], &bytes[b], limit);
        std::size_t n = 0;
        while (n < limit && bytes[a + n] == bytes[b + n]) ++n;
        ASSERT_EQ(expected, n);
        for (const auto& form : forms_running_here(detail::common_length_forms()))
            ASSERT_EQ(form.fn(&bytes[a], &bytes[b], limit), expected)
                << form.name << " " << a << " " << b << " " << limit;
    }
}

}  // namespace
}  // namespace orvex::deflate
