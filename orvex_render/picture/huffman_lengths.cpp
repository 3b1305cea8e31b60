#include "orvex_render/picture/huffman_lengths.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace orvex::deflate {
namespace {

constexpr int MAX_SYMBOLS = 288;
constexpr int MAX_LIMIT = 15;

}  // namespace

// Package-merge: a code of lengths at most L is a choice of 2n - 2 coins among n coins of
// each face value 2^-1 .. 2^-L, a symbol's coins weighing its frequency, and the lightest
// choice gives the best code. Level L holds the symbols in order of frequency; each level
// above holds the same symbols merged with pairs of the level below. Taking the lightest
// 2n - 2 items at level 1 and, below, the items that the packages taken stand for, each
// symbol's length is the number of levels at which it was taken; the symbols taken at a
// level are always the lightest ones, so a count per level says which.
void limited_code_lengths(std::span<const std::uint32_t> freq, int max_bits,
                          std::span<std::uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    std::array<int, MAX_SYMBOLS> order{};
    int n = 0;
    for (int s = 0; s < static_cast<int>(freq.size()); ++s)
        if (freq[static_cast<std::size_t>(s)] != 0) order[static_cast<std::size_t>(n++)] = s;
    if (n < 2) {
        // A lone symbol still needs a partner for a complete code.
        const int used = n == 1 ? order[0] : 0;
        lengths[static_cast<std::size_t>(used)] = 1;
        lengths[used == 0 ? 1 : 0] = 1;
        return;
    }
    std::stable_sort(order.begin(), order.begin() + n, [&](int a, int b) {
        return freq[static_cast<std::size_t>(a)] < freq[static_cast<std::size_t>(b)];
    });

    // is_leaf[level][k]: whether item k of that level's merged list is a symbol.
    std::array<std::vector<std::uint8_t>, MAX_LIMIT + 1> is_leaf;
    std::vector<std::uint64_t> below, level_weights;
    below.reserve(2 * MAX_SYMBOLS);
    level_weights.reserve(2 * MAX_SYMBOLS);
    for (int k = 0; k < n; ++k) below.push_back(freq[static_cast<std::size_t>(order[k])]);
    is_leaf[static_cast<std::size_t>(max_bits)].assign(static_cast<std::size_t>(n), 1);
    for (int level = max_bits - 1; level >= 1; --level) {
        std::vector<std::uint8_t>& leaf = is_leaf[static_cast<std::size_t>(level)];
        leaf.clear();
        level_weights.clear();
        const std::size_t packages = below.size() / 2;
        std::size_t p = 0;
        int s = 0;
        while (s < n || p < packages) {
            const std::uint64_t package =
                p < packages ? below[2 * p] + below[2 * p + 1] : UINT64_MAX;
            if (s < n && freq[static_cast<std::size_t>(order[s])] <= package) {
                level_weights.push_back(freq[static_cast<std::size_t>(order[s++])]);
                leaf.push_back(1);
            } else {
                level_weights.push_back(package);
                leaf.push_back(0);
                ++p;
            }
        }
        below.swap(level_weights);
    }

    std::size_t take = 2 * static_cast<std::size_t>(n) - 2;
    for (int level = 1; level <= max_bits && take > 0; ++level) {
        const std::vector<std::uint8_t>& leaf = is_leaf[static_cast<std::size_t>(level)];
        const std::size_t leaves = static_cast<std::size_t>(
            std::accumulate(leaf.begin(), leaf.begin() + static_cast<std::ptrdiff_t>(take), 0));
        for (std::size_t k = 0; k < leaves; ++k) ++lengths[static_cast<std::size_t>(order[k])];
        take = 2 * (take - leaves);
    }
}

void canonical_codes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<std::uint32_t, MAX_LIMIT + 1> count{};
    for (const std::uint8_t len : lengths) ++count[len];
    count[0] = 0;
    std::array<std::uint32_t, MAX_LIMIT + 1> next{};
    for (std::size_t bits = 1; bits <= MAX_LIMIT; ++bits)
        next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int len = lengths[s];
        std::uint32_t c = len == 0 ? 0 : next[static_cast<std::size_t>(len)]++;
        std::uint32_t reversed = 0;
        for (int b = 0; b < len; ++b, c >>= 1) reversed = (reversed << 1) | (c & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

}  // namespace orvex::deflate
