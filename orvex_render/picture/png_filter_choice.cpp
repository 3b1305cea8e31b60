#include "orvex_render/picture/png_filter_choice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "orvex_render/picture/png_filter.h"
#include "orvex_render/picture/png_sub_filter.h"

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t BPP = 3;
// A few rows spread over the band, a few stretches spread over each row, each long enough
// for the runs the deflater finds: about 2 KiB a candidate, a small part of the filtering.
constexpr std::size_t SAMPLED_ROWS = 4;
constexpr std::size_t STRETCHES = 8;
constexpr std::size_t STRETCH = detail::MOST_TALLIED;
constexpr std::size_t MOST_SAMPLED = SAMPLED_ROWS * STRETCHES * STRETCH;
// The widest step of the filters' forms, and room for a row's stretches rounded up to it.
constexpr std::size_t VECTOR = 32;
constexpr std::size_t GATHERED = STRETCHES * (BPP + STRETCH) + VECTOR;
// What a run's match costs: about a length code, its extra bits and the code of distance 1.
constexpr double RUN_BITS = 10;

// n * log2(n) for every count a tally can reach.
const std::array<double, MOST_SAMPLED + 1>& n_log_n() {
    static const auto table = [] {
        std::array<double, MOST_SAMPLED + 1> t{};
        for (std::size_t n = 1; n < t.size(); ++n)
            t[n] = static_cast<double>(n) * std::log2(static_cast<double>(n));
        return t;
    }();
    return table;
}

// A run is a byte and at least this many repeats of it, which the deflater codes as one
// match.
constexpr std::size_t MIN_REPEATS = 3;

// Where the run of bytes[i] ends, looking at most to size, eight bytes a step: on line
// drawings most sampled bytes lie in runs. bytes must be readable 8 bytes past size.
std::size_t run_end(const std::uint8_t* bytes, std::size_t i, std::size_t size) {
    const std::uint64_t pattern = bytes[i] * 0x0101010101010101ull;
    std::size_t end = i + 1;
    for (; end < size; end += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + end, sizeof word);
        if (const std::uint64_t differ = word ^ pattern; differ != 0) {
            end += static_cast<std::size_t>(std::endian::native == std::endian::little
                                                ? std::countr_zero(differ)
                                                : std::countl_zero(differ)) /
                   8;
            break;
        }
    }
    return std::min(end, size);
}

// The filtered bytes as the deflater sees them: runs, and literals coded by a Huffman code
// fitted to their counts, whose cost is their entropy.
class CostTally {
public:
    // bytes[-1, MOST_TALLIED + 8) must be readable.
    void add(const std::uint8_t* bytes, std::size_t size) {
        static const detail::TallyStretch chosen = fastest(detail::tally_forms());
        chosen(bytes, size, tally_);
    }
    // How many bits more this tally's bytes cost than other's, both tallies in one pass. The
    // literal totals come from the same pass; four partial sums keep the additions from
    // waiting on each other.
    double bits_over(const CostTally& other) const {
        const auto& table = n_log_n();
        const auto& mine = tally_.literals;
        const auto& theirs = other.tally_.literals;
        std::size_t literals = 0, other_literals = 0;
        double part[4] = {};
        for (std::size_t b = 0; b < mine.size(); b += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                literals += mine[b + j];
                other_literals += theirs[b + j];
                part[j] += table[theirs[b + j]] - table[mine[b + j]];
            }
        }
        return table[literals] - table[other_literals] +
               RUN_BITS *
                   (static_cast<double>(tally_.runs) - static_cast<double>(other.tally_.runs)) +
               ((part[0] + part[1]) + (part[2] + part[3]));
    }

private:
    detail::StretchTally tally_;
};

}  // namespace

RowFilter cheaper_filter(const std::uint8_t* rows, const std::uint8_t* above, std::size_t row_bytes,
                         std::size_t count) {
    if (count == 0 || row_bytes <= BPP) return RowFilter::Paeth;
    // Each stretch starts a pixel early, so that its first byte has its left neighbour.
    const std::size_t stretch = std::min(STRETCH, row_bytes - BPP);
    const std::size_t stretches =
        std::clamp<std::size_t>((row_bytes - BPP) / stretch, 1, STRETCHES);
    const std::size_t spacing = (row_bytes - BPP) / stretches;
    const std::size_t sampled_rows = std::min(SAMPLED_ROWS, count);
    // A row's stretches, each with its pixel before, side by side, so that each filter
    // runs once a row rather than once a stretch. A stretch's first pixel takes as its
    // left neighbour the end of the stretch before, and is not tallied.
    const std::size_t piece = stretch + BPP;
    const std::size_t gathered = stretches * piece;
    // As far as whole vector steps reach, so that neither filter ends on single bytes.
    const std::size_t filtered_size = BPP + (gathered - BPP + VECTOR - 1) / VECTOR * VECTOR;
    // Every sampled row's stretches are gathered before any is filtered, so that the reads
    // of the picture, which it mostly meets here first, wait for memory together.
    std::uint8_t here[SAMPLED_ROWS][GATHERED], up[SAMPLED_ROWS][GATHERED];
    const std::uint8_t* row_above[SAMPLED_ROWS];
    for (std::size_t k = 0; k < sampled_rows; ++k) {
        const std::size_t r = (2 * k + 1) * count / (2 * sampled_rows);
        const std::uint8_t* row = rows + r * row_bytes;
        row_above[k] = r > 0 ? row - row_bytes : above;
        // Each row's stretches start further along than the row before's, so that
        // columns do not repeat from row to row.
        const std::size_t shift = k * 97 % (spacing - stretch + 1);
        for (std::size_t s = 0; s < stretches; ++s) {
            const std::size_t from = s * spacing + shift;
            std::memcpy(here[k] + s * piece, row + from, piece);
            if (row_above[k]) std::memcpy(up[k] + s * piece, row_above[k] + from, piece);
        }
        // The filters' last step reaches past the stretches.
        std::memset(here[k] + gathered, 0, GATHERED - gathered);
        std::memset(up[k] + gathered, 0, GATHERED - gathered);
    }
    // A tally reads up to a whole stretch and 8 bytes past a stretch's start: never garbage.
    std::uint8_t filtered[GATHERED + 8] = {};
    CostTally sub, paeth;
    for (std::size_t k = 0; k < sampled_rows; ++k) {
        sub_filter_rgb_row(here[k], filtered_size, filtered);
        for (std::size_t s = 0; s < stretches; ++s) sub.add(filtered + s * piece + BPP, stretch);
        paeth_filter_rgb_row(here[k], row_above[k] ? up[k] : nullptr, filtered_size, filtered);
        for (std::size_t s = 0; s < stretches; ++s) paeth.add(filtered + s * piece + BPP, stretch);
    }
    // On a tie the samples missed what tells the two apart, mostly edges, which Sub codes
    // in fewer bytes; it is also the quicker filter.
    return sub.bits_over(paeth) <= 0 ? RowFilter::Sub : RowFilter::Paeth;
}

namespace detail {

void tally_stretch_portable(const std::uint8_t* bytes, std::size_t size, StretchTally& tally) {
    for (std::size_t i = 0; i < size;) {
        // Most bytes of a textured render differ from the next: those cost no scan. The
        // last byte may match the one past it; the scan then ends at size.
        if (bytes[i + 1] != bytes[i]) {
            ++tally.literals[bytes[i++]];
            continue;
        }
        const std::size_t end = run_end(bytes, i, size);
        const std::size_t repeats = end - i - 1;
        if (repeats >= MIN_REPEATS) {
            ++tally.literals[bytes[i]];
            ++tally.runs;
        } else {
            tally.literals[bytes[i]] += static_cast<std::uint32_t>(repeats + 1);
        }
        i = end;
    }
}

#ifdef ORVEX_X64
namespace {

// A run is a byte and at least three repeats: bit p of the masks stands for bytes[p].
static_assert(MOST_TALLIED == 64, "a stretch is one 64-bit mask");

template <class V>
ORVEX_WIDE_INLINE void tally_stretch_wide(const std::uint8_t* bytes, std::size_t size,
                                          StretchTally& tally) {
    const std::uint64_t in_stretch =
        size < MOST_TALLIED ? (std::uint64_t{1} << size) - 1 : ~std::uint64_t{0};
    const std::uint64_t repeat = V::equal_to_previous(bytes) & in_stretch & ~std::uint64_t{1};
    // The third repeat of a run and each one after it; the first of those is one per run.
    const std::uint64_t third = repeat & repeat << 1 & repeat << 2;
    const std::uint64_t in_run = repeat & (third | third >> 1 | third >> 2);
    tally.runs += static_cast<std::uint32_t>(std::popcount(third & ~(third << 1)));
    // On a line drawing most bytes lie in runs, and only the literals take a step.
    for (std::uint64_t literal = in_stretch & ~in_run; literal != 0; literal &= literal - 1)
        ++tally.literals[bytes[std::countr_zero(literal)]];
}

struct Sse2 {
    static std::uint64_t equal16(const std::uint8_t* p) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
    }
    static std::uint64_t equal_to_previous(const std::uint8_t* p) {
        return equal16(p) | equal16(p + 16) << 16 | equal16(p + 32) << 32 | equal16(p + 48) << 48;
    }
};

struct Avx2 {
    ORVEX_TARGET("avx2") static std::uint64_t equal32(const std::uint8_t* p) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(now, before)));
    }
    ORVEX_TARGET("avx2") static std::uint64_t equal_to_previous(const std::uint8_t* p) {
        return equal32(p) | equal32(p + 32) << 32;
    }
};

void tally_stretch_sse2(const std::uint8_t* bytes, std::size_t size, StretchTally& tally) {
    tally_stretch_wide<Sse2>(bytes, size, tally);
}

ORVEX_TARGET("avx2,bmi,bmi2")
void tally_stretch_avx2(const std::uint8_t* bytes, std::size_t size, StretchTally& tally) {
    tally_stretch_wide<Avx2>(bytes, size, tally);
}

}  // namespace
#endif

Forms<TallyStretch> tally_forms() {
    static constexpr Form<TallyStretch> FORMS[] = {
        {"portable", runs_anywhere, tally_stretch_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, tally_stretch_sse2},
        {"avx2", runs_avx2_and_bmi2, tally_stretch_avx2},
#endif
    };
    return FORMS;
}

}  // namespace detail
}  // namespace orvex
