#include "orvex_render/picture/tokenize.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

// Never inlined into its caller.
#if defined(__GNUC__) || defined(__clang__)
#define ORVEX_APART __attribute__((noinline))
#elif defined(_MSC_VER)
#define ORVEX_APART __declspec(noinline)
#else
#define ORVEX_APART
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

template <class Mask>
constexpr Mask ALL_LANES = static_cast<Mask>(~Mask{0});

// Where tokens are written while the finder is done: each stretch of at least MIN_RUN
// positions that equal the byte before is then a run (in matches of at most MAX_MATCH),
// every other byte a literal, so a window's tokens follow from its mask with no branch per
// token. A run that reaches the window's end stays open into the next.
struct RunCursor {
    // A run's token in one store.
    static void put(Token* token, std::uint32_t literals, std::size_t length) {
        static_assert(sizeof(Token) == 8 && offsetof(Token, length) == 4 &&
                      offsetof(Token, distance) == 6);
        const std::uint64_t packed =
            literals | std::uint64_t{length} << 32 | std::uint64_t{1} << 48;
        std::memcpy(token, &packed, sizeof packed);
    }

    Token* token;
    std::uint8_t* literal;
    std::size_t literals_from;  // the first literal since the last run
    std::size_t copied;         // literal bytes before here are in place

    // The run from start to stop, literals_before the literals before it, in pieces of at most
    // MAX_MATCH; a piece too short for a run leaves its bytes as literals.
    template <class Wide>
    ORVEX_WIDE_INLINE void close_long_run(const std::uint8_t* data, std::size_t start,
                                          std::size_t stop, std::uint32_t literals_before) {
        while (stop - start >= MIN_RUN) {
            const std::size_t piece = run_limit(start, stop);
            put(token++, literals_before, piece);
            literals_before = 0;
            start += piece;
        }
        Wide::copy_step(literal, data + start);
        literal += stop - start;
        literals_from = start;
        copied = stop;
    }
};

template <class Wide>
ORVEX_WIDE_INLINE auto masked_equal(const std::uint8_t* data, std::size_t i, std::size_t end) {
    using Mask = decltype(Wide::equal_to_previous(data));
    const Mask equal = Wide::equal_to_previous(data + i);
    const std::size_t left = end - i;
    return left < Wide::LANES ? static_cast<Mask>(equal & ((Mask{1} << left) - 1)) : equal;
}

// The tokens of data[i, end) with no finder, after the appender's tokens; position i starts
// afresh, whatever the bytes before it.
template <class Wide>
ORVEX_WIDE_INLINE void runs_and_literals(const std::uint8_t* data, std::size_t i, std::size_t end,
                                         TokenAppender& out) {
    using Mask = decltype(Wide::equal_to_previous(data));
    constexpr std::size_t LANES = Wide::LANES;
    static_assert(MIN_RUN == 4 && LANES <= TokenBlock::LITERAL_STEP &&
                  TokenBlock::LITERAL_STEP <= SEARCH_PADDING);
    RunCursor at{out.next_token(), out.next_literal(), i - out.open_literals(), i};
    bool open = false;  // a run reaches the window from before
    std::size_t open_start = 0;
    std::uint32_t open_literals = 0;  // before the open run
    Mask before_first = 0;            // whether the byte before the window ends an equal stretch
    Mask equal = masked_equal<Wide>(data, i, end);
    while (i < end) {
        if (open && equal == ALL_LANES<Mask>) {
            // The rest of a long run, as on line drawings, at one compare a step; the window
            // after it starts where it ends.
            const std::size_t from = i + LANES;
            i = from +
                std::min(end - from, Wide::run_length(data + from, data[from - 1], end - from));
            if (i == end) break;
            equal = masked_equal<Wide>(data, i, end);
        }
        const std::size_t left = end - i;
        const Mask ahead = left > LANES ? masked_equal<Wide>(data, i + LANES, end) : 0;
        // The open run ends at the window's first byte that differs, or goes on past it.
        // Masks and arithmetic rather than branches: whether a run is open is as hard to
        // guess as where the next one ends.
        const std::size_t open_mask = std::size_t{0} - std::size_t{open};
        const std::size_t rest =
            static_cast<std::size_t>(std::countr_zero(static_cast<Mask>(~equal))) & open_mask;
        const bool closes = open && rest < LANES;
        // One branch, seldom taken: a closing run longer than a match.
        const std::size_t closing = (i + rest - open_start) & (std::size_t{0} - closes);
        if (closing > MAX_MATCH) {
            at.close_long_run<Wide>(data, open_start, i + rest, open_literals);
        } else {
            RunCursor::put(at.token, open_literals, i + rest - open_start);
            at.token += closes;
            at.literals_from += (i + rest - at.literals_from) & open_mask;
            at.copied = i + rest;
        }
        open = open && !closes;
        // Runs start where an equal stretch of MIN_RUN or more begins in this window.
        const Mask before = static_cast<Mask>(equal << 1) | before_first;
        const Mask stretch_ends = static_cast<Mask>(~equal) & before;
        Mask starts = equal & static_cast<Mask>(~before) &
                      static_cast<Mask>(equal >> 1 | ahead << (LANES - 1)) &
                      static_cast<Mask>(equal >> 2 | ahead << (LANES - 2)) &
                      static_cast<Mask>(equal >> 3 | ahead << (LANES - 3));
        while (starts != 0) {
            const std::size_t start = static_cast<std::size_t>(std::countr_zero(starts));
            const std::size_t stop = static_cast<std::size_t>(
                std::countr_zero(static_cast<Mask>(stretch_ends & (ALL_LANES<Mask> << start))));
            Wide::copy_step(at.literal, data + at.copied);
            at.literal += i + start - at.copied;
            open_literals = static_cast<std::uint32_t>(i + start - at.literals_from);
            RunCursor::put(at.token, open_literals, stop - start);
            open = stop == LANES;
            at.token += !open;
            open_start = i + start;
            at.literals_from = at.copied = i + stop;
            starts &= starts - 1;
        }
        const std::size_t window_end = i + std::min(left, LANES);
        Wide::copy_step(at.literal, data + at.copied);
        at.literal += window_end - at.copied;
        at.copied = window_end;
        before_first = equal >> (LANES - 1);
        equal = ahead;
        i += LANES;
    }
    if (open) at.close_long_run<Wide>(data, open_start, end, open_literals);
    out.wrote_runs(at.token, at.literal, static_cast<std::uint32_t>(end - at.literals_from));
}

// The positions come `lanes` at a time as a mask of which bytes equal the byte before
// them: a run of MIN_RUN starts where four such bits follow each other, and its length
// is read from the mask while it lies inside. Once the finder is done, or without one,
// runs_and_literals takes the rest.
using RunsAndLiterals = void (*)(const std::uint8_t* data, std::size_t i, std::size_t end,
                                 TokenAppender& out);

template <class Wide>
ORVEX_WIDE_INLINE void tokenize_wide(const std::uint8_t* data, std::size_t begin, std::size_t end,
                                     LongMatchFinder* finder, TokenBlock& block,
                                     RunsAndLiterals runs_and_literals) {
    TokenAppender out{block};
    using Mask = decltype(Wide::equal_to_previous(data));
    constexpr std::size_t LANES = Wide::LANES;
    std::size_t i = begin;
    if (i == 0 && i < end) i += match_or_literal(data, i, end, finder, out);
    while (i < end) {
        if (finder == nullptr || !finder->active()) {
            runs_and_literals(data, i, end, out);
            break;
        }
        const Mask equal = masked_equal<Wide>(data, i, end);
        const std::size_t left = end - i;
        // A start's four bits lie in the mask only for the first LANES - 3 lanes.
        const std::size_t known = std::min(left, LANES - (MIN_RUN - 1));
        const Mask starts =
            equal & (equal >> 1) & (equal >> 2) & (equal >> 3) & ((Mask{1} << known) - 1);
        std::size_t k = 0;
        while (k < known) {
            const Mask pending = starts >> k;
            const std::size_t stretch =
                pending != 0 ? static_cast<std::size_t>(std::countr_zero(pending)) : known - k;
            const std::size_t stop = k + stretch;
            bool matched = false;
            while (k < stop && !matched) {
                const std::size_t taken = match_or_literal(data, i + k, end, finder, out);
                matched = taken > 1;
                k += taken;
            }
            if (matched) continue;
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

// A mask of 64 lanes too: each window costs its steps whatever its width.
struct Sse2 {
    static constexpr std::size_t LANES = 64;

    static std::uint64_t equal16(const std::uint8_t* p) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
    }
    static std::uint64_t equal_to_previous(const std::uint8_t* p) {
        return equal16(p) | equal16(p + 16) << 16 | equal16(p + 32) << 32 | equal16(p + 48) << 48;
    }
    // TokenBlock::LITERAL_STEP bytes.
    static void copy_step(std::uint8_t* to, const std::uint8_t* from) {
        for (std::size_t k = 0; k < TokenBlock::LITERAL_STEP; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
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
    ORVEX_TARGET("avx2") static void copy_step(std::uint8_t* to, const std::uint8_t* from) {
        for (std::size_t k = 0; k < TokenBlock::LITERAL_STEP; k += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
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

// Apart from the finder's loop, so that each has the registers to itself.
ORVEX_APART void runs_and_literals_sse2(const std::uint8_t* data, std::size_t i, std::size_t end,
                                        TokenAppender& out) {
    runs_and_literals<Sse2>(data, i, end, out);
}

void tokenize_sse2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   LongMatchFinder* finder, TokenBlock& block) {
    tokenize_wide<Sse2>(data, begin, end, finder, block, runs_and_literals_sse2);
}

ORVEX_TARGET("avx2,bmi,bmi2")
ORVEX_APART void runs_and_literals_avx2(const std::uint8_t* data, std::size_t i, std::size_t end,
                                        TokenAppender& out) {
    runs_and_literals<Avx2>(data, i, end, out);
}

ORVEX_TARGET("avx2,bmi,bmi2")
void tokenize_avx2(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   LongMatchFinder* finder, TokenBlock& block) {
    tokenize_wide<Avx2>(data, begin, end, finder, block, runs_and_literals_avx2);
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
