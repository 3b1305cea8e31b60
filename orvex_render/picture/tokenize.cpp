#include "orvex_render/picture/tokenize.h"

#include <algorithm>
#include <bit>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex::deflate {
namespace {

// One position that starts no run: a long match or a literal. Returns the bytes taken.
ORVEX_WIDE_INLINE std::size_t match_or_literal(const std::uint8_t* data, std::size_t i,
                                               std::size_t end, LongMatchFinder* finder,
                                               TokenAppender& out) {
    if (finder != nullptr) {
        int distance = 0;
        const int length = finder->find(data, i, end, distance);
        if (length != 0) {
            out.match(length, distance);
            return static_cast<std::size_t>(length);
        }
    }
    out.literal(data[i]);
    return 1;
}

// A run of length bytes, in matches of at most MAX_MATCH.
ORVEX_WIDE_INLINE void add_run(std::size_t length, TokenAppender& out) {
    out.match(static_cast<int>(length), 1);
}

// Three bytes equal to the byte before cost more as a match than as literals, whose code
// the run's byte, common in filtered rows, keeps short (benchmarks/README.md).
constexpr std::size_t MIN_RUN = 4;

std::size_t run_limit(std::size_t i, std::size_t end) {
    return std::min<std::size_t>(end - i, MAX_MATCH);
}

}  // namespace

namespace detail {

void tokenize_portable(const std::uint8_t* data, std::size_t begin, std::size_t end,
                       LongMatchFinder* finder, TokenBlock& block) {
    TokenAppender out{block};
    for (std::size_t i = begin; i < end;) {
        if (finder != nullptr && !finder->active()) finder = nullptr;
        if (i > 0) {
            const std::size_t limit = run_limit(i, end);
            std::size_t run = 0;
            while (run < limit && data[i + run] == data[i - 1]) ++run;
            if (run >= MIN_RUN) {
                add_run(run, out);
                i += run;
                continue;
            }
        }
        i += match_or_literal(data, i, end, finder, out);
    }
    out.finish();
}

#ifdef ORVEX_X64
namespace {

// The positions come `lanes` at a time as a mask of which bytes equal the byte before
// them: a run of MIN_RUN starts where four such bits follow each other, and its length
// is read from the mask while it lies inside. Literal stretches without a finder are
// counted in one go.
template <class Wide>
ORVEX_WIDE_INLINE void tokenize_wide(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                     LongMatchFinder* finder, TokenBlock& block) {
    TokenAppender out{block};
    using Mask = decltype(Wide::equal_to_previous(data));
    constexpr std::size_t LANES = Wide::LANES;
    // A stretch of literals lies inside one mask, and is copied in one step.
    static_assert(MIN_RUN == 4 && LANES - (MIN_RUN - 1) <= TokenBlock::LITERAL_STEP &&
                  TokenBlock::LITERAL_STEP <= SEARCH_PADDING);
    std::size_t i = begin;
    if (i == 0 && i < end) i += match_or_literal(data, i, end, finder, out);
    while (i < end) {
        if (finder != nullptr && !finder->active()) finder = nullptr;
        const std::size_t left = end - i;
        Mask equal = Wide::equal_to_previous(data + i);
        if (left < LANES) equal &= (Mask{1} << left) - 1;
        // A start's four bits lie in the mask only for the first LANES - 3 lanes.
        const std::size_t known = std::min(left, LANES - (MIN_RUN - 1));
        const Mask starts =
            equal & (equal >> 1) & (equal >> 2) & (equal >> 3) & ((Mask{1} << known) - 1);
        std::size_t k = 0;
        while (k < known) {
            const Mask pending = starts >> k;
            const std::size_t stretch =
                pending != 0 ? static_cast<std::size_t>(std::countr_zero(pending)) : known - k;
            if (finder != nullptr) {
                const std::size_t stop = k + stretch;
                bool matched = false;
                while (k < stop && !matched) {
                    const std::size_t taken = match_or_literal(data, i + k, end, finder, out);
                    matched = taken > 1;
                    k += taken;
                }
                if (matched) continue;
            } else {
                out.literals(data + i + k, stretch);
                k += stretch;
            }
            if (k >= known) break;
            const std::size_t limit = run_limit(i + k, end);
            std::size_t run =
                static_cast<std::size_t>(std::countr_zero(static_cast<Mask>(~(equal >> k))));
            if (k + run == LANES)
                run += Wide::run_length(data + i + k + run, data[i + k - 1],
                                        limit - std::min(limit, run));
            run = std::min(run, limit);
            add_run(run, out);
            k += run;
        }
        i += k;
    }
    out.finish();
}

struct Sse2 {
    static constexpr std::size_t LANES = 32;

    static std::uint32_t equal16(const std::uint8_t* p) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
    }
    static std::uint32_t equal_to_previous(const std::uint8_t* p) {
        return equal16(p) | equal16(p + 16) << 16;
    }
    // How many bytes from p equal value, counting at most a little past limit.
    static std::size_t run_length(const std::uint8_t* p, std::uint8_t value, std::size_t limit) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        std::size_t n = 0;
        for (; n < limit; n += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
            const unsigned differ =
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, v))) & 0xFFFFu;
            if (differ != 0) return n + static_cast<std::size_t>(std::countr_zero(differ));
        }
        return n;
    }
};

struct Avx2 {
    static constexpr std::size_t LANES = 64;

    ORVEX_TARGET("avx2") static std::uint64_t equal32(const std::uint8_t* p) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(now, before)));
    }
    ORVEX_TARGET("avx2") static std::uint64_t equal_to_previous(const std::uint8_t* p) {
        return equal32(p) | equal32(p + 32) << 32;
    }
    ORVEX_TARGET("avx2")
    static std::size_t run_length(const std::uint8_t* p, std::uint8_t value, std::size_t limit) {
        const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
        std::size_t n = 0;
        for (; n < limit; n += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n));
            const std::uint32_t differ =
                ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, v)));
            if (differ != 0) return n + static_cast<std::size_t>(std::countr_zero(differ));
        }
        return n;
    }
};

// With BMI1 and BMI2, whose bit scans and shifts by any register the mask steps use.
bool runs_avx2_and_bmi2() {
    return cpu_has_avx2() && cpu_has_bmi2();
}

void tokenize_sse2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   LongMatchFinder* finder, TokenBlock& block) {
    tokenize_wide<Sse2>(data, begin, end, finder, block);
}

ORVEX_TARGET("avx2,bmi,bmi2")
void tokenize_avx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   LongMatchFinder* finder, TokenBlock& block) {
    tokenize_wide<Avx2>(data, begin, end, finder, block);
}

}  // namespace
#endif

Forms<Tokenizer> tokenize_forms() {
    static constexpr Form<Tokenizer> FORMS[] = {
        {"portable", runs_anywhere, tokenize_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, tokenize_sse2},
        {"avx2", runs_avx2_and_bmi2, tokenize_avx2},
#endif
    };
    return FORMS;
}

}  // namespace detail

void tokenize(const std::uint8_t* data, std::size_t begin, std::size_t end, LongMatchFinder* finder,
              TokenBlock& block) {
    static const detail::Tokenizer chosen = fastest(detail::tokenize_forms());
    chosen(data, begin, end, finder, block);
}

}  // namespace orvex::deflate
