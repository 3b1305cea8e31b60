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
#endif

}  // namespace detail

void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
#ifdef ORVEX_X64
    detail::sub_filter_sse2(row, row_bytes, out);
#else
    detail::sub_filter_portable(row, row_bytes, out);
#endif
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
