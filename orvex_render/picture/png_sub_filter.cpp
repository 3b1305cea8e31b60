/*
 * Subtracts from each byte of a row the byte one pixel to its left, modulo 256, with the first
 * pixel taken as it stands. sub_filter_rgb_row calls one form picked from a table: a plain byte
 * loop, or one shared vector loop compiled for 16-byte or 32-byte steps. The forms differ in
 * speed, not in the bytes they write.
 */
#include "orvex_render/picture/png_sub_filter.h"

#ifdef ORVEX_X64
#include <immintrin.h>
#endif

namespace orvex {
namespace {

constexpr std::size_t BPP = 3;

}  // namespace

namespace detail {

void sub_filter_portable(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    // The difference wraps to a byte: 5 after a left neighbour of 10 gives 251.
    for (std::size_t i = 0; i < row_bytes; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - (i >= BPP ? row[i - BPP] : 0));
}

#ifdef ORVEX_X64
namespace {

template <class V>
ORVEX_WIDE_INLINE void sub_filter_wide(const std::uint8_t* row, std::size_t row_bytes,
                                       std::uint8_t* out) {
    std::size_t i = 0;
    // The first pixel goes by itself, since a vector step here would load its left neighbours from
    // before the row.
    for (; i < BPP && i < row_bytes; ++i) out[i] = row[i];
    for (; i + V::WIDTH <= row_bytes; i += V::WIDTH) V::subtract_left(row + i, out + i);
    // The row's last bytes as one more step ending at its end, over bytes already written:
    // each output depends on the row alone.
    if (i < row_bytes && row_bytes >= BPP + V::WIDTH) {
        // With 32-byte steps and 40 bytes, one step covers 3 to 34 and this one 8 to 39. The
        // length test keeps its left load, which starts 3 bytes earlier, inside the row.
        V::subtract_left(row + row_bytes - V::WIDTH, out + row_bytes - V::WIDTH);
        return;
    }
    // Reached with bytes left only when the row is too short for a single vector step.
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

// Built with AVX2 instructions, so its table entry is guarded by cpu_has_avx2.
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
    // Chosen once, on the first call, and kept for later rows.
    static const detail::SubRow chosen = fastest(detail::sub_filter_forms());
    chosen(row, row_bytes, out);
}

}  // namespace orvex
