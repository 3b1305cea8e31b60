// The long-match search asked position by position, as the tokenizer asks it, so that each
// case chooses which positions the search has seen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "orvex_render/picture/hot_loop_forms.h"
#include "orvex_render/picture/long_match_finder.h"

namespace orvex::deflate {
namespace {

struct Found {
    int length, distance;

    friend bool operator==(const Found&, const Found&) = default;
};

// Noise of the size, 32 bytes of padding included, for the cases to copy pieces into.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
    std::mt19937 random{seed};
    std::vector<std::uint8_t> bytes(size + 32);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

void copy(std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) bytes[to + k] = bytes[from + k];
}

Found find_at(LongMatchFinder& finder, const std::vector<std::uint8_t>& bytes, std::size_t i,
              std::size_t end) {
    int distance = 0;
    const int length = finder.find(bytes.data(), i, end, distance);
    return {length, length == 0 ? 0 : distance};
}

// Gradients and edges repeat the rows before them at the distance they repeated at last,
// where the one position the hash keeps holds something else.
TEST(LongMatchFinder, TriesAgainTheDistancesItMatchedLast) {
    constexpr std::size_t SIZE = 8000;
    std::vector<std::uint8_t> bytes = noise(SIZE, 5);
    LongMatchFinder finder;
    finder.reset(SIZE);
    // 0..63 repeats at 1000: found by the hash, at distance 1000.
    copy(bytes, 0, 1000, 64);
    EXPECT_EQ(find_at(finder, bytes, 0, SIZE), (Found{0, 0}));
    EXPECT_EQ(find_at(finder, bytes, 1000, SIZE), (Found{64, 1000}));
    // 2000..2039, which the search never saw, repeats at 3000: only the distance matched
    // last finds it.
    copy(bytes, 2000, 3000, 40);
    EXPECT_EQ(find_at(finder, bytes, 3000, SIZE), (Found{40, 1000}));
    // 4500.. repeats at 5000 (distance 500); 5000.. repeats for 50 bytes at 6000, whose
    // first 20 bytes come again at 5500: both distances matched last agree at 6000, and the
    // longer match wins.
    EXPECT_EQ(find_at(finder, bytes, 4500, SIZE), (Found{0, 0}));
    copy(bytes, 4500, 5000, 32);
    copy(bytes, 5000, 6000, 50);
    copy(bytes, 6000, 5500, 20);
    EXPECT_EQ(find_at(finder, bytes, 5000, SIZE), (Found{32, 500}));
    EXPECT_EQ(find_at(finder, bytes, 6000, SIZE), (Found{50, 1000}));
}

// A literal, a run of the next byte and a few bytes more cost less than a match that ends
// inside or just past the run: a match must reach four bytes beyond it.
TEST(LongMatchFinder, TakesAMatchOnlyWhereItReachesPastTheRunAfterItsFirstByte) {
    constexpr std::size_t SIZE = 4000, RUN = 30;
    // What the copy at 2000 shares with 1000: the first byte, the run and `past` bytes
    // after it; the copy's run is `longer` bytes longer, and its input ends at end.
    const auto found_with = [&](std::size_t past, std::size_t longer, std::size_t end) {
        std::vector<std::uint8_t> bytes = noise(SIZE, 7);
        bytes[1000] = 9;
        for (std::size_t k = 1; k <= RUN; ++k) bytes[1000 + k] = 200;
        copy(bytes, 1000, 2000, 1 + RUN + past);
        bytes[2000 + 1 + RUN + past] = static_cast<std::uint8_t>(bytes[1000 + 1 + RUN + past] + 1);
        for (std::size_t k = 1; k <= RUN + longer; ++k) bytes[2000 + k] = 200;
        LongMatchFinder finder;
        finder.reset(SIZE);
        find_at(finder, bytes, 1000, end);
        return find_at(finder, bytes, 2000, end);
    };
    EXPECT_EQ(found_with(3, 0, SIZE), (Found{0, 0}));
    EXPECT_EQ(found_with(4, 0, SIZE), (Found{1 + RUN + 4, 1000}));
    EXPECT_EQ(found_with(40, 0, SIZE), (Found{1 + RUN + 40, 1000}));
    // Where the run is longer at the copy, the match ends inside it.
    EXPECT_EQ(found_with(40, 10, SIZE), (Found{0, 0}));
    // Nor is a match taken that the end of the input cuts short of those four bytes.
    EXPECT_EQ(found_with(40, 0, 2000 + 1 + RUN + 3), (Found{0, 0}));
    EXPECT_EQ(found_with(40, 0, 2000 + 1 + RUN + 4), (Found{1 + RUN + 4, 1000}));
}

// Every form against the portable one, on bytes of runs and repeats, at distances whose
// first bytes agree as find() hands them over, a distance sometimes twice, and near the end.
TEST(LongMatchFinder, LongestMatchFormsAgree) {
    std::mt19937 random{9};
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < 6000) {
        const std::size_t n = 1 + random() % 40;
        if (random() % 3 == 0 && bytes.size() > 300) {
            const std::size_t from = bytes.size() - 1 - random() % 300;
            for (std::size_t k = 0; k < n; ++k) bytes.push_back(bytes[from + k]);
        } else {
            bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(random() % 3));
        }
    }
    const std::size_t size = bytes.size();
    bytes.resize(size + 32);
    constexpr auto MIN = static_cast<std::size_t>(LongMatchFinder::MIN_LENGTH);
    std::size_t found = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t i = 400 + random() % (size - 400 - MIN);
        const std::size_t end = random() % 4 == 0 ? i + MIN + random() % 40 : size;
        std::vector<std::size_t> agreeing;
        for (std::size_t d = 1; d <= 400; ++d)
            if (std::equal(&bytes[i], &bytes[i] + MIN, &bytes[i - d])) agreeing.push_back(d);
        if (agreeing.empty()) continue;
        std::size_t distances[3];
        const std::size_t count = 1 + random() % 3;
        for (std::size_t k = 0; k < count; ++k) distances[k] = agreeing[random() % agreeing.size()];
        const detail::LongMatch expected =
            detail::longest_match_forms()[0].fn(bytes.data(), i, end, distances, count);
        if (expected.length != 0) {
            ++found;
            const auto d = static_cast<std::size_t>(expected.distance);
            ASSERT_TRUE(std::equal(&bytes[i], &bytes[i] + expected.length, &bytes[i - d]));
            ASSERT_LE(i + static_cast<std::size_t>(expected.length), end);
        }
        for (const auto& form : forms_running_here(detail::longest_match_forms()))
            ASSERT_EQ(form.fn(bytes.data(), i, end, distances, count), expected)
                << form.name << " at " << i << ", end " << end;
    }
    EXPECT_GT(found, 100u) << "too few matches for the forms to be compared on";
}

// A distance matched on one input means nothing on the next.
TEST(LongMatchFinder, ForgetsItsDistancesWithTheInput) {
    constexpr std::size_t SIZE = 4000;
    std::vector<std::uint8_t> bytes = noise(SIZE, 6);
    copy(bytes, 0, 1000, 64);
    copy(bytes, 2000, 3000, 40);
    LongMatchFinder finder;
    finder.reset(SIZE);
    find_at(finder, bytes, 0, SIZE);
    EXPECT_EQ(find_at(finder, bytes, 1000, SIZE), (Found{64, 1000}));
    finder.reset(SIZE);
    EXPECT_EQ(find_at(finder, bytes, 3000, SIZE), (Found{0, 0}));
}

}  // namespace
}  // namespace orvex::deflate
