#include "orvex_render/picture/huffman_code.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace orvex::deflate {
namespace {

constexpr int MAX_SYMBOLS = 288;
constexpr int MAX_LIMIT = 15;
constexpr int MAX_ITEMS = 2 * MAX_SYMBOLS;

using Order = std::array<int, MAX_SYMBOLS>;

constexpr std::array<std::uint8_t, 256> REVERSED_BYTES = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1) << (7 - bit);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Huffman's lengths for the n symbols of order, lightest first; returns the longest.
int huffman_lengths(std::span<const std::uint32_t> freq, const Order& order, int n,
                    std::span<std::uint8_t> lengths) {
    // Leaves are nodes [0, n), inner nodes follow in the order they are made, which is
    // also the order of their weights: two queues give the two lightest at each step.
    // Left uninitialised: each entry is written before it is read, and clearing them
    // would cost more than building the code.
    std::array<std::uint64_t, MAX_ITEMS> weight;
    std::array<int, MAX_ITEMS> parent;
    for (int k = 0; k < n; ++k)
        weight[static_cast<std::size_t>(k)] =
            freq[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
    int leaf = 0, inner = n;
    const auto lightest = [&](int made) {
        const bool take_leaf =
            leaf < n && (inner >= made || weight[static_cast<std::size_t>(leaf)] <=
                                              weight[static_cast<std::size_t>(inner)]);
        return take_leaf ? leaf++ : inner++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = lightest(made), b = lightest(made);
        parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
        weight[static_cast<std::size_t>(made)] =
            weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
    }
    std::array<std::uint8_t, MAX_ITEMS> depth;
    depth[static_cast<std::size_t>(2 * n - 2)] = 0;
    int longest = 0;
    for (int k = 2 * n - 3; k >= 0; --k) {
        depth[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
            depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1);
        if (k < n) {
            lengths[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] =
                depth[static_cast<std::size_t>(k)];
            longest = std::max<int>(longest, depth[static_cast<std::size_t>(k)]);
        }
    }
    return longest;
}

// Package-merge: a code of lengths at most L is a choice of 2n - 2 coins among n coins of
// each face value 2^-1 .. 2^-L, a symbol's coins weighing its frequency, and the lightest
// choice gives the best code. Level L holds the symbols in order of frequency; each level
// above holds the same symbols merged with pairs of the level below. Taking the lightest
// 2n - 2 items at level 1 and, below, the items that the packages taken stand for, each
// symbol's length is the number of levels at which it was taken; the symbols taken at a
// level are always the lightest ones, so a count per level says which.
void package_merge_lengths(std::span<const std::uint32_t> freq, const Order& order, int n,
                           int max_bits, std::span<std::uint8_t> lengths) {
    // Left uninitialised, as in huffman_lengths: clearing them cost as much as the search.
    std::array<std::array<std::uint8_t, MAX_ITEMS>, MAX_LIMIT + 1> is_leaf;
    // Two spare entries past the last for the end marks of the merge.
    std::array<std::uint64_t, MAX_ITEMS + 2> below, merged, leaf_weight;
    // Heavier than any item, and a pair of them still is.
    constexpr std::uint64_t PAST_END = UINT64_MAX / 4;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        leaf_weight[k] = below[k] = freq[static_cast<std::size_t>(order[k])];
        is_leaf[static_cast<std::size_t>(max_bits)][k] = 1;
    }
    leaf_weight[static_cast<std::size_t>(n)] = PAST_END;
    std::size_t below_size = static_cast<std::size_t>(n);
    for (int level = max_bits - 1; level >= 1; --level) {
        std::array<std::uint8_t, MAX_ITEMS>& leaf = is_leaf[static_cast<std::size_t>(level)];
        const std::size_t packages = below_size / 2;
        // An odd last item joins no package.
        below[2 * packages] = below[2 * packages + 1] = PAST_END;
        // Without a branch on which list gives the next item: it is the one that is not
        // predictable.
        std::size_t p = 0, s = 0;
        const std::size_t size = static_cast<std::size_t>(n) + packages;
        for (std::size_t k = 0; k < size; ++k) {
            const std::uint64_t package = below[2 * p] + below[2 * p + 1];
            const std::uint64_t weight = leaf_weight[s];
            const bool take_leaf = weight <= package;
            merged[k] = take_leaf ? weight : package;
            leaf[k] = take_leaf ? 1 : 0;
            s += take_leaf ? 1 : 0;
            p += take_leaf ? 0 : 1;
        }
        std::copy(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(size),
                  below.begin());
        below_size = size;
    }
    std::size_t take = 2 * static_cast<std::size_t>(n) - 2;
    for (int level = 1; level <= max_bits && take > 0; ++level) {
        const std::array<std::uint8_t, MAX_ITEMS>& leaf = is_leaf[static_cast<std::size_t>(level)];
        const std::size_t leaves = static_cast<std::size_t>(
            std::accumulate(leaf.begin(), leaf.begin() + static_cast<std::ptrdiff_t>(take), 0));
        for (std::size_t k = 0; k < leaves; ++k) ++lengths[static_cast<std::size_t>(order[k])];
        take = 2 * (take - leaves);
    }
}

// The symbols of order by frequency, those of one frequency in the order they come: a
// counting sort per four bits of the frequency from the lowest, as many as the highest
// needs. Sixteen counters, not 256: summing those would outweigh a block's few symbols.
void sort_by_frequency(std::span<const std::uint32_t> freq, Order& order, int n,
                       std::uint32_t highest) {
    Order sorted;
    for (int shift = 0; shift < 32 && (highest >> shift) != 0; shift += 4) {
        std::array<int, 17> start{};
        const auto digit = [&](int symbol) {
            return (freq[static_cast<std::size_t>(symbol)] >> shift) & 0xF;
        };
        for (int k = 0; k < n; ++k) ++start[digit(order[static_cast<std::size_t>(k)]) + 1];
        for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (int k = 0; k < n; ++k) {
            const int symbol = order[static_cast<std::size_t>(k)];
            sorted[static_cast<std::size_t>(start[digit(symbol)]++)] = symbol;
        }
        std::copy(sorted.begin(), sorted.begin() + n, order.begin());
    }
}

}  // namespace

void limited_code_lengths(std::span<const std::uint32_t> freq, int max_bits,
                          std::span<std::uint8_t> lengths) {
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    Order order;
    std::uint32_t highest = 0;
    int n = 0;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] == 0) continue;
        order[static_cast<std::size_t>(n++)] = static_cast<int>(s);
        highest = std::max(highest, freq[s]);
    }
    if (n < 2) {
        // A lone symbol still needs a partner for a complete code.
        const std::size_t used = n == 1 ? static_cast<std::size_t>(order[0]) : 0;
        lengths[used] = 1;
        lengths[used == 0 ? 1 : 0] = 1;
        return;
    }
    sort_by_frequency(freq, order, n, highest);
    // Huffman's own code is the best one whenever it keeps to the limit, as it mostly does;
    // only skewed counts need the slower search.
    if (huffman_lengths(freq, order, n, lengths) <= max_bits) return;
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    package_merge_lengths(freq, order, n, max_bits, lengths);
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
        if (len == 0) {
            codes[s] = 0;
            continue;
        }
        const std::uint32_t c = next[static_cast<std::size_t>(len)]++;
        const std::uint32_t reversed16 =
            std::uint32_t{REVERSED_BYTES[c & 0xFF]} << 8 | REVERSED_BYTES[c >> 8];
        codes[s] = static_cast<std::uint16_t>(reversed16 >> (16 - len));
    }
}

}  // namespace orvex::deflate
