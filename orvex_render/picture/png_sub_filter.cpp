#include "orvex_render/picture/png_sub_filter.h"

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
namespace {

template <class V>
ORVEX_WIDE_INLINE void sub_filter_wide(const std::uint8_t* row, std::size_t row_bytes,
                                       std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < BPP && i < row_bytes; ++i) out[i] = row[i];
    for (; i + V::WIDTH <= row_bytes; i += V::WIDTH) V::subtract_left(row + i, out + i);
    for (; i < row_bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - BPP]);
}

struct Sse2 {
    static constexpr std::size_t WIDTH = 16;
    static void subtract_left(const std::uint8_t* now, std::uint8_t* out) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now - BPP));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi8(v, left));
    }
};

struct Avx2 {
    static constexpr std::size_t WIDTH = 32;
    ORVEX_TARGET("avx2") static void subtract_left(const std::uint8_t* now, std::uint8_t* out) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now));
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now - BPP));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi8(v, left));
    }
};

void sub_filter_sse2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    sub_filter_wide<Sse2>(row, row_bytes, out);
}

ORVEX_TARGET("avx2")
void sub_filter_avx2(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    sub_filter_wide<Avx2>(row, row_bytes, out);
}

}  // namespace
#endif

Forms<SubRow> sub_filter_forms() {
    static constexpr Form<SubRow> FORMS[] = {
        {"portable", runs_anywhere, sub_filter_portable},
#ifdef ORVEX_X64
        {"sse2", runs_anywhere, sub_filter_sse2},
        {"avx2", cpu_has_avx2, sub_filter_avx2},
#endif
    };
    return FORMS;
}

}  // namespace detail

void sub_filter_rgb_row(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    static const detail::SubRow chosen = fastest(detail::sub_filter_forms());
    chosen(row, row_bytes, out);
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
