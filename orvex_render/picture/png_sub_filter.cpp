#include "orvex_render/picture/png_sub_filter.h"

#include "orvex_render/picture/cpu_features.h"

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t BPP = 3;
// Every this many bytes one is sampled: odd against the pixel size, so that every channel
// is seen, and sparse enough to cost little beside the filter.
constexpr std::size_t SAMPLE_STEP = 61;
constexpr std::size_t SAMPLED_ROW_STEP = 4;
// Measured per band on line drawings and shaded views: Sub gives the smaller band from
// about 94% of bytes equal to their left neighbour's, Paeth below.
constexpr std::size_t FLAT_PER_MILLE = 940;

}  // namespace

namespace detail {

void sub_filter_portable(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    for (std::size_t i = 0; i < row_bytes; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - (i >= BPP ? row[i - BPP] : 0));
}

#ifdef ORVEX_X64
void sub_filter_sse2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < BPP && i < row_bytes; ++i) out[i] = row[i];
    for (; i + 16 <= row_bytes; i += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - BPP));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(now, left));
    }
    for (; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - BPP]);
}

// Half the steps of the SSE2 form: on line drawings the filter is a tenth of the
// encoder's instructions.
ORVEX_TARGET("avx2")
void sub_filter_avx2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < BPP && i < row_bytes; ++i) out[i] = row[i];
    for (; i + 32 <= row_bytes; i += 32) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - BPP));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi8(now, left));
    }
    for (; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - BPP]);
}
#endif

std::vector<Way<SubRow>> sub_filter_ways() {
    std::vector<Way<SubRow>> ways = {{"portable", sub_filter_portable}};
#ifdef ORVEX_X64
    ways.push_back({"sse2", sub_filter_sse2});
    if (cpu_has_avx2()) ways.push_back({"avx2", sub_filter_avx2});
#endif
    return ways;
}

}  // namespace detail

void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    static detail::SubRow* const fastest = detail::sub_filter_ways().back().run;
    fastest(row, row_bytes, out);
}

bool sub_filter_pays(const std::uint8_t* rows, std::size_t row_bytes, std::size_t count) {
    std::size_t sampled = 0, flat = 0;
    // Every few rows, as the sample is the first touch of the rows' memory; the samples of
    // each row start further along than the row before's, so that columns do not repeat
    // from row to row. A row's first pixel has no left neighbour.
    for (std::size_t r = 0, first = BPP; r < count;
         r += SAMPLED_ROW_STEP, first = BPP + (first + 7) % SAMPLE_STEP) {
        const std::uint8_t* row = rows + r * row_bytes;
        for (std::size_t at = first; at < row_bytes; at += SAMPLE_STEP, ++sampled)
            flat += row[at] == row[at - BPP];
    }
    return sampled > 0 && flat * 1000 >= sampled * FLAT_PER_MILLE;
}

}  // namespace orvex
