/*
 * Tests limited_code_lengths, which gives symbols code lengths within a limit, and
 * canonical_codes, which turns lengths into codes. The lengths are judged by what must hold for
 * them, not by stored answers: they keep to the limit, form a complete code and cost as much as
 * plain Huffman where its tree fits, more where it does not. Small cases are also held against a
 * search through every possible code. The codes are read back and compared with the canonical
 * order.
 */
#include "orvex_render/picture/huffman_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace orvex::deflate {
namespace {

// The bits that the counted symbols take, count times length. The product is widened to 64 bits
// first, and a symbol with count 0 adds nothing even if it has a length.
std::uint64_t cost(const std::vector<std::uint32_t>& freq, const std::vector<std::uint8_t>& len) {
    std::uint64_t total = 0;
    for (std::size_t s = 0; s < freq.size(); ++s) total += std::uint64_t{freq[s]} * len[s];
    return total;
}

struct Huffman {
    std::uint64_t cost = 0;
    // Stays 0 when fewer than two symbols are used, as nothing is merged then.
    int longest = 0;
};

// An unlimited Huffman code, by merging the two lightest weights in turn: its cost, and
// the height of its tree.
Huffman huffman(const std::vector<std::uint32_t>& freq) {
    using Node = std::pair<std::uint64_t, int>;  // weight, height
    // The lightest node is on top, and of equal weights the lower tree. That tie rule gives the
    // lowest tree any least-cost code can have, so a tree higher than the limit means that no code
    // of this cost fits. The tests' strict EXPECT_GT on the cost rests on it.
    std::priority_queue<Node, std::vector<Node>, std::greater<>> heap;
    for (const std::uint32_t f : freq)
        if (f != 0) heap.push({f, 0});
    Huffman result;
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        // A merge puts one more bit before every symbol below it, so the merged weights add up to
        // count times length. Counts 1, 1 and 2 merge to 2 and then 4: 6 bits, the same as 1*2 +
        // 1*2 + 2*1.
        result.cost += a.first + b.first;
        heap.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    result.longest = heap.empty() ? 0 : heap.top().second;
    return result;
}

// The least cost over every assignment of lengths 1..max_bits to the used symbols that a
// prefix code allows.
std::uint64_t brute_force_cost(const std::vector<std::uint32_t>& freq, int max_bits) {
    std::vector<std::uint8_t> len(freq.size(), 0);
    std::uint64_t best = UINT64_MAX;
    const std::function<void(std::size_t, double)> search = [&](std::size_t s, double kraft) {
        // Lengths allow a prefix code exactly when this sum is at most 1. The terms are small
        // powers of two, which a double adds without rounding, so the comparison is exact.
        if (kraft > 1.0) return;
        if (s == freq.size()) {
            best = std::min(best, cost(freq, len));
            return;
        }
        // An unused symbol keeps length 0 and takes no share of the sum.
        if (freq[s] == 0) return search(s + 1, kraft);
        for (int l = 1; l <= max_bits; ++l) {
            len[s] = static_cast<std::uint8_t>(l);
            search(s + 1, kraft + 1.0 / (1 << l));
        }
    };
    search(0, 0.0);
    return best;
}

// Counts that give the highest tree: each merge joins the sum so far with the next count, so n
// symbols need n - 1 bits, 29 for 30 symbols. The 47th number is the last that fits 32 bits. The
// final resize also serves n below 2.
std::vector<std::uint32_t> fibonacci(std::size_t n) {
    std::vector<std::uint32_t> f{1, 1};
    while (f.size() < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    f.resize(n);
    return f;
}

// Kraft's sum in units of 2^-max_bits; a complete code sums to exactly one.
std::uint64_t kraft_units(const std::vector<std::uint8_t>& len, int max_bits) {
    // Lengths 1, 2 and 2 under a limit of 2 give 2 + 1 + 1 = 4 units, which is 1 << 2, a complete
    // code. No length may exceed max_bits, since the difference is the shift count.
    std::uint64_t units = 0;
    for (const std::uint8_t l : len)
        if (l != 0) units += std::uint64_t{1} << (max_bits - l);
    return units;
}

TEST(HuffmanCode, KeepsToTheLimitWithACompleteCodeOfLeastCost) {
    std::mt19937 random{5};
    std::vector<std::uint32_t> noise(286);
    for (std::uint32_t& f : noise) f = random() % 5000;
    std::vector<std::uint32_t> powers(286, 0);
    // The remainder keeps the shift below 32 bits, so symbols from s = 31 on start again at count
    // 1. The last index is 39 * 7 = 273, inside the 286.
    for (std::size_t s = 0; s < 40; ++s) powers[s * 7] = 1u << (s % 31);
    std::vector<std::uint32_t> equal(286, 17);
    std::vector<std::uint32_t> lone(30, 0);
    lone[29] = 1000;
    std::vector<std::uint32_t> lone_first(30, 0);
    lone_first[0] = 3;
    std::vector<std::uint32_t> sparse_fibonacci(286, 0);
    const std::vector<std::uint32_t> fib40 = fibonacci(40);
    for (std::size_t s = 0; s < fib40.size(); ++s) sparse_fibonacci[s * 7] = fib40[s];

    struct Case {
        const char* name;
        std::vector<std::uint32_t> freq;
        int max_bits;
        bool brute_force;  // small enough to try every code
    };
    const Case cases[] = {
        {"Fibonacci, 30 symbols", fibonacci(30), 15, false},
        {"Fibonacci, 40 symbols spread over 286", sparse_fibonacci, 15, false},
        {"Fibonacci, 9 symbols under 4 bits", fibonacci(9), 4, true},
        {"Fibonacci, 16 symbols under 4 bits", fibonacci(16), 4, true},
        {"Fibonacci, 19 symbols under 7 bits", fibonacci(19), 7, false},
        {"skewed 7 symbols under 3 bits", {1, 1, 1, 1, 100, 1000, 10000}, 3, true},
        {"powers of two", powers, 15, false},
        {"noise", noise, 15, false},
        {"all equal", equal, 15, false},
        {"one symbol used", lone, 15, false},
        {"only the first symbol used", lone_first, 15, false},
        {"none used", std::vector<std::uint32_t>(19, 0), 7, false},
        {"two used", {0, 0, 5, 0, 1, 0}, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is above every limit used here, so an entry that the call leaves unwritten fails the
        // check below.
        std::vector<std::uint8_t> len(c.freq.size(), 99);
        limited_code_lengths(c.freq, c.max_bits, len);
        int coded = 0;
        for (std::size_t s = 0; s < len.size(); ++s) {
            EXPECT_LE(len[s], c.max_bits) << "symbol " << s;
            if (c.freq[s] != 0) {
                EXPECT_GT(len[s], 0) << "used symbol " << s << " without a code";
            }
            coded += len[s] != 0;
        }
        // Two codes are required even where one symbol or none is used: a lone one-bit code would
        // fill only half of the code space, and the sum below could not be complete.
        EXPECT_GE(coded, 2);
        EXPECT_EQ(kraft_units(len, c.max_bits), std::uint64_t{1} << c.max_bits) << "incomplete";
        const int used = static_cast<int>(
            std::count_if(c.freq.begin(), c.freq.end(), [](std::uint32_t f) { return f != 0; }));
        // With fewer than two used symbols huffman() reports cost 0, while a lone symbol still
        // pays at least one bit per count, so the costs cannot be compared.
        if (used < 2) continue;
        const std::uint64_t got = cost(c.freq, len);
        const Huffman unlimited = huffman(c.freq);
        if (unlimited.longest <= c.max_bits) {
            EXPECT_EQ(got, unlimited.cost);
        } else {
            EXPECT_GT(got, unlimited.cost);
        }
        if (c.brute_force) {
            EXPECT_EQ(got, brute_force_cost(c.freq, c.max_bits));
        }
    }
}

// Random counts, some so skewed that the limit binds: the cost is Huffman's where its
// code fits, and never below it.
TEST(HuffmanCode, MatchesHuffmanWhereItsCodeFits) {
    std::mt19937 random{9};
    int bound = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<std::uint32_t> freq(2 + random() % 285);
        // Even trials draw counts up to 2^20, odd ones up to 1000; about a quarter of the counts
        // are 0.
        const unsigned spread = trial % 2 ? 1000 : 1u << 20;
        for (std::uint32_t& f : freq) f = random() % 4 == 0 ? 0 : 1 + random() % spread;
        // Ensures two used symbols, without which huffman() would have no cost to compare.
        freq[0] = freq[1] = 1;
        std::vector<std::uint8_t> len(freq.size());
        limited_code_lengths(freq, 15, len);
        const Huffman unlimited = huffman(freq);
        EXPECT_EQ(kraft_units(len, 15), 1u << 15);
        EXPECT_LE(*std::max_element(len.begin(), len.end()), 15);
        if (unlimited.longest <= 15) {
            EXPECT_EQ(cost(freq, len), unlimited.cost);
        } else {
            EXPECT_GT(cost(freq, len), unlimited.cost);
            ++bound;
        }
    }
    EXPECT_GT(bound, 10) << "too few trials where the limit binds";
}

// Reads the reversed codes back: canonical order means that, by length then symbol, each
// code is the one before plus one, shifted left by the growth in length.
TEST(HuffmanCode, CanonicalCodesFollowLengthThenSymbolOrder) {
    // A complete code: 4/8 + 1/4 + 3/16 + 1/32 + 2/64 = 1. In canonical order symbol 4 gets 00,
    // symbols 0 to 3 get 010 to 101, symbols 5 to 7 get 1100 to 1110, symbol 10 gets 11110, and 11
    // and 12 get 111110 and 111111.
    const std::vector<std::uint8_t> len = {3, 3, 3, 3, 2, 4, 4, 4, 0, 0, 5, 6, 6};
    std::vector<std::uint16_t> codes(len.size());
    canonical_codes(len, codes);
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < len.size(); ++s)
        if (len[s] != 0) order.push_back(s);
    // Stable, so symbols of equal length stay in ascending order; the shift below is then never
    // negative.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return len[a] < len[b]; });
    const auto unreversed = [&](std::size_t s) {
        std::uint32_t c = 0;
        // Takes the stored bits from the lowest up, which turns them round again: symbol 5's 1100
        // is stored as 0011 and comes back as 12.
        for (int b = 0; b < len[s]; ++b) c = c << 1 | ((codes[s] >> b) & 1);
        return c;
    };
    EXPECT_EQ(unreversed(order[0]), 0u);
    for (std::size_t k = 1; k < order.size(); ++k) {
        SCOPED_TRACE("symbol " + std::to_string(order[k]));
        const std::uint32_t expected = (unreversed(order[k - 1]) + 1)
                                       << (len[order[k]] - len[order[k - 1]]);
        EXPECT_EQ(unreversed(order[k]), expected);
    }
    EXPECT_EQ(codes[8], 0);
}

}  // namespace
}  // namespace orvex::deflate
