#include "orvex_render/picture/long_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "orvex_render/picture/deflate_symbols.h"

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex::deflate {
namespace {

// Bytes a match must cover past its first two and the run of the second that follows.
constexpr std::size_t BEYOND_RUN = 4;
// The search gives up on an input where a round of probes gained fewer than this many
// matched bytes each: on shaded views it costs time and gains nothing there.
constexpr std::size_t GAIN_PER_PROBE = 4;

}  // namespace

namespace detail {

std::size_t common_length_portable(const std::uint8_t* a, const std::uint8_t* b,
                                   std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

namespace {

// Two literals and a run of the second cost less than a match at a far distance, so a
// match must reach BEYOND_RUN bytes past that run. A run that ends inside the first word
// asks nothing of a match's MIN_LENGTH; a longer one is measured before any candidate,
// which most shaded views' candidates then fail at one word. Length::common_length is the
// form's common length.
template <class Length>
ORVEX_WIDE_INLINE LongMatch longest_match(const std::uint8_t* data, std::size_t i, std::size_t end,
                                          const std::size_t* distances, std::size_t count) {
    constexpr auto MIN_LENGTH = static_cast<std::size_t>(LongMatchFinder::MIN_LENGTH);
    const std::size_t limit = std::min<std::size_t>(end - i, MAX_MATCH);
    std::size_t shortest = MIN_LENGTH;
    if (load64(data + i + 2) == load64(data + i + 1)) {
        shortest =
            2 + 8 + Length::common_length(data + i + 10, data + i + 9, limit - 10) + BEYOND_RUN;
        if (shortest > limit) return {};
    }
    // A candidate beats the best so far only if it agrees in the word that ends one byte
    // past it.
    std::size_t best = shortest - 1, best_distance = 0;
    for (std::size_t k = 0; k < count && best < limit; ++k) {
        const std::size_t d = distances[k];
        if (d == best_distance || load64(data + i + best - 7) != load64(data + i - d + best - 7))
            continue;
        const std::size_t length =
            MIN_LENGTH + Length::common_length(data + i + MIN_LENGTH, data + i - d + MIN_LENGTH,
                                               limit - MIN_LENGTH);
        if (length > best) {
            best = length;
            best_distance = d;
        }
    }
    if (best_distance == 0) return {};
    return {static_cast<int>(best), static_cast<int>(best_distance)};
}

struct Portable {
    static std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b,
                                     std::size_t limit) {
        return common_length_portable(a, b, limit);
    }
};

LongMatch longest_match_portable(const std::uint8_t* data, std::size_t i, std::size_t end,
                                 const std::size_t* distances, std::size_t count) {
    return longest_match<Portable>(data, i, end, distances, count);
}

#ifdef ORVEX_X64

// One loop at two vector widths: Wide::differ gives a mask of the bytes that differ among
// Wide::LANES from a and b.
template <class Wide>
ORVEX_WIDE_INLINE std::size_t common_length_wide(const std::uint8_t* a, const std::uint8_t* b,
                                                 std::size_t limit) {
    for (std::size_t n = 0; n < limit; n += Wide::LANES) {
        const auto differ = Wide::differ(a + n, b + n);
        if (differ != 0)
            return std::min(limit, n + static_cast<std::size_t>(std::countr_zero(differ)));
    }
    return limit;
}

struct Sse2 {
    static constexpr std::size_t LANES = 16;
    static std::uint32_t differ(const std::uint8_t* a, const std::uint8_t* b) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        return ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    }
    static std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b,
                                     std::size_t limit) {
        return common_length_wide<Sse2>(a, b, limit);
    }
};

struct Avx2 {
    static constexpr std::size_t LANES = 32;
    ORVEX_TARGET("avx2")
    static std::uint32_t differ(const std::uint8_t* a, const std::uint8_t* b) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
    }
    ORVEX_TARGET("avx2")
    static std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b,
                                     std::size_t limit) {
        return common_length_wide<Avx2>(a, b, limit);
    }
};

std::size_t common_length_sse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    return Sse2::common_length(a, b, limit);
}

ORVEX_TARGET("avx2")
std::size_t common_length_avx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    return Avx2::common_length(a, b, limit);
}

LongMatch longest_match_sse2(const std::uint8_t* data, std::size_t i, std::size_t end,
                             const std::size_t* distances, std::size_t count) {
    return longest_match<Sse2>(data, i, end, distances, count);
}

ORVEX_TARGET("avx2")
LongMatch longest_match_avx2(const std::uint8_t* data, std::size_t i, std::size_t end,
                             const std::size_t* distances, std::size_t count) {
    return longest_match<Avx2>(data, i, end, distances, count);
}

#endif

}  // namespace

Forms<CommonLength> common_length_forms() {
    static constexpr Form<CommonLength> FORMS[] = {
        {"portable", runs_anywhere, common_length_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, common_length_sse2},
        {"avx2", cpu_has_avx2, common_length_avx2},
#endif
    };
    return FORMS;
}

Forms<LongestMatch> longest_match_forms() {
    static constexpr Form<LongestMatch> FORMS[] = {
        {"portable", runs_anywhere, longest_match_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, longest_match_sse2},
        {"avx2", cpu_has_avx2, longest_match_avx2},
#endif
    };
    return FORMS;
}

}  // namespace detail

LongMatchFinder::LongMatchFinder()
    : longest_{fastest(detail::longest_match_forms())}, last_(std::size_t{1} << HASH_BITS) {}

// Rather than clearing the table, the base moves past every position of the input before.
void LongMatchFinder::reset(std::size_t size) {
    base_ = top_;
    top_ = base_ + size;
    if (top_ + 1 > UINT32_MAX) {
        std::fill(last_.begin(), last_.end(), 0u);
        base_ = 0;
        top_ = size;
    }
    least_left_ = MIN_LENGTH;
    round_left_ = PROBE_ROUND;
    gained_ = 0;
    recent_[0] = recent_[1] = 0;
}

void LongMatchFinder::close_round() {
    if (gained_ < PROBE_ROUND * GAIN_PER_PROBE) least_left_ = STOPPED;
    round_left_ = PROBE_ROUND;
    gained_ = 0;
}

}  // namespace orvex::deflate
